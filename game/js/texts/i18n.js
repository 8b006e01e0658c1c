// Localisation: the English table, and `t`, `num`, `about` (a level's blurb), `setLang`,
// `firstLang` and `lang`. A wing of its own, so that both the drawing and the screens read it
// and the rules never do; it reads the level catalogue's names and blurbs. Every player-visible text is written in Vietnamese where
// it is used; that text is the key of the English table, looked up at the moment it is shown.
// Only `setLang` touches the document; the rest also works under a plain script engine.
import { maps } from '../rules/levels.js';

const hasOwn = Object.prototype.hasOwnProperty;

// ---------------------------------------------------------------------------------------
// English table, keyed by the Vietnamese text exactly as the screens and scripts write it
// (case and punctuation included: "Tạm dừng" and "tạm dừng" are two keys).
const TEXTS = {
  // Page frame and menu
  'Tạm dừng': 'Paused',
  'Màn chơi Solvane': 'Velmora game board',
  'Xoay ngang máy để chơi': 'Turn your device sideways to play',
  'Đèn lồng đang trôi về xoáy nước. Bắn ghép ba đèn cùng màu để giữ lại dòng sông.':
    'Lanterns are drifting toward the whirlpool. Shoot to match three of a color and save the river.',
  'Chơi': 'Play',
  'Chơi tiếp màn {0}': 'Continue level {0}',
  'Chọn màn': 'Levels',
  'Vô tận': 'Endless',
  'Cách chơi': 'How to play',
  'Cài đặt': 'Settings',
  'Quay lại': 'Back',

  // Nights, sky announcements and gust warnings
  'Đêm một': 'Night one',
  'Đêm hai': 'Night two',
  'Đêm ba': 'Night three',
  'Đêm bốn': 'Night four',
  'Trời đổ mưa, nước lên nhanh': 'Rain! The river is rising',
  'Nổi gió lớn!': 'The wind is picking up!',
  'Gió cuốn xuôi dòng!': 'The wind pushes downstream!',
  'Gió giật ngược!': 'The wind pulls back!',
  'Giông kéo tới!': 'A storm is coming!',

  // Help screen
  'Mưa làm nước chảy nhanh. Gió lớn lúc cuốn đèn trôi vội, lúc giật cả dòng lùi lại.':
    'Rain makes the river flow faster. Strong wind sometimes sweeps the lanterns along, sometimes pulls the whole string back.',
  'Luật': 'Rules',
  'Điều khiển': 'Controls',
  'Đèn phép': 'Magic lanterns',
  'Ghép từ ba đèn cùng màu để chúng nổ. Làm đầy ống tre phía trên thì nguồn đèn cạn; dọn nốt số còn lại là qua màn.':
    'Match three or more lanterns of one color to burst them. Fill the bamboo tube at the top and the lanterns stop coming; clear the rest to win the level.',
  'Hai đầu khe hở cùng màu sẽ hút nhau và có thể nổ tiếp. Bắn xuyên qua khe hở hoặc trúng hoa sen được thêm điểm.':
    'When both sides of a gap share a color, they pull together and may burst again. Shooting through a gap or hitting a lotus earns extra points.',
  'Đèn chui dưới cầu tre thì không bắn trúng được.': "Lanterns under a bamboo bridge can't be hit.",
  'Đặt ngón tay, rê': 'Touch and drag',
  'ngắm': 'aim',
  'Nhấc ngón tay': 'Lift your finger',
  'bắn': 'shoot',
  'Chạm vào thuyền': 'Tap the boat',
  'đổi hai đèn': 'swap the two lanterns',
  'Rê về thuyền rồi nhấc': 'Drag back to the boat, then lift',
  'thôi không bắn': 'cancel the shot',
  'Chuột': 'Mouse',
  'Bấm trái, Space': 'Left click, Space',
  'Bấm phải, X': 'Right click, X',
  'xoay bằng phím': 'aim with the keys',
  'tạm dừng': 'pause',
  'toàn màn hình': 'full screen',
  'Toàn màn hình': 'Full screen',
  'tắt, bật tiếng': 'mute or unmute',
  'Cần trái hoặc phải': 'Left or right stick',
  'A, cò phải': 'A, right trigger',
  'B, nút vai': 'B, shoulder buttons',
  'tạm dừng, chơi tiếp': 'pause, resume',
  'Phím hướng, A, B': 'D-pad, A, B',
  'đi qua các màn hình': 'move through the screens',

  // Settings and pause screens
  'Nhạc': 'Music',
  'Tiếng động': 'Sound effects',
  'Bật, tắt toàn màn hình': 'Toggle full screen',
  'Chính sách quyền riêng tư': 'Privacy policy',
  'Solvane không thu thập dữ liệu. Tiến độ chỉ lưu trên máy này.':
    'Velmora collects no data. Your progress stays on this device.',
  'Chơi tiếp': 'Resume',
  'Solvane đang mở ở một cửa sổ khác': 'Velmora is open in another window',
  'Cửa sổ này không lưu gì nữa, để hai cửa sổ không ghi đè tiến trình của nhau.':
    'This window no longer saves, so two windows can\'t overwrite each other\'s progress.',
  'Cửa sổ kia đã lưu trước, nên thay đổi cuối ở cửa sổ này chưa được lưu.':
    'The other window saved first, so this window\'s last change was not saved.',
  'Chơi ở cửa sổ này': 'Play in this window',
  'Chơi lại màn này': 'Restart level',
  'Chơi lại màn này (mất một lượt)': 'Restart level (costs a life)',
  'Màu đèn lồng': 'Lantern colors',
  'Cổ điển': 'Classic',
  'Dễ phân biệt': 'Clear',
  'Đường ngắm': 'Aim guide',
  'Ngắn': 'Short',
  'Dài': 'Long',
  'Chuyển động': 'Motion',
  'Theo máy': 'System',
  'Giảm bớt': 'Reduced',
  'Đầy đủ': 'Full',
  'Cỡ chữ': 'Text size',
  'Thường': 'Normal',
  'Lớn': 'Large',
  'Đèn bay nhanh, đường ngắm vàng báo trước đèn cùng màu':
    'Shots fly faster; the golden guide marks a same-color match',
  'Về màn hình chính': 'Main menu',

  // Menu score line and level grid
  'Điểm cao nhất {0}. Vô tận {1}.': 'High score {0}. Endless {1}.',
  'Chưa mở': 'Locked',
  'Cao nhất {0}': 'Best {0}',
  'Chưa qua': 'Not cleared yet',

  // Power list
  'Nước lặng': 'Still water',
  'Dòng sông chảy chậm lại': 'The river slows down',
  'Gió ngược': 'Headwind',
  'Đẩy cả dòng đèn lùi về': 'Pushes the whole string back',
  'Đom đóm dẫn đường': 'Firefly guide',
  'Hiện đường ngắm, đèn bay nhanh': 'Shows the aim line; shots fly faster',
  'Pháo hoa': 'Fireworks',
  'Nổ lan sang các đèn xung quanh': 'Bursts the lanterns around it',

  // Result screen
  'Sông đã yên': 'The river is at peace',
  'Qua màn': 'Level cleared',
  'Bạn đã giữ lại solvane trên cả bốn mươi dòng sông, từ Nho Quế tới Cửu Long.':
    'You saved the lanterns on all forty rivers, through all four nights.',
  'Đêm hai đã mở: nước bắt đầu chảy nhanh hơn.': 'Night two unlocked: the water starts to flow faster.',
  'Đêm ba đã mở: nước nhanh hơn nữa, đèn nhiều màu hơn.': 'Night three unlocked: faster water, more lantern colors.',
  'Đêm bốn đã mở: đêm cuối cùng, và nước chảy nhanh nhất.': 'Night four unlocked: the last night, with the fastest water.',
  'Điểm màn': 'Level score',
  'Thưởng nhanh tay': 'Speed bonus',
  'Tổng điểm': 'Total score',
  'Chọn màn khác': 'Choose another level',
  'Màn tiếp theo': 'Next level',
  'Kỷ lục mới': 'New record',
  'Đèn đã trôi hết': 'The lanterns drifted away',
  'Bạn trụ được tới con nước thứ {0}.': 'You held out until wave {0}.',
  'Điểm': 'Score',
  'Kỷ lục': 'Record',
  'Chơi lại': 'Play again',
  'Đèn trôi mất rồi': 'The lanterns got away',
  'Hết lượt': 'Out of lives',
  'Còn {0} lượt. Màn này bắt đầu lại từ đầu.': 'Lives left: {0}. The level starts over.',
  'Bạn vẫn chơi tiếp được từ màn này, nhưng điểm tính lại từ 0.':
    'You can still go on from this level, but your score starts again from 0.',
  'Thử lại': 'Try again',
  'Đèn đã nổ': 'Lanterns burst',
  'Dây chuyền dài nhất': 'Longest chain',

  // Product name, also the document title
  'Solvane': 'Velmora',

  // Reminders: settings button, result-screen question, reminder schedule
  'Nhắc chơi: bật': 'Reminders: on',
  'Nhắc chơi: tắt': 'Reminders: off',
  'Nhắc tôi': 'Remind me',
  'Không cần': 'No thanks',
  'Nhắc bạn khi dòng sông cần cứu nhé?': 'Want a reminder when the river needs saving?',
  'Đã bật. Bạn tắt được trong Cài đặt.': 'Reminders are on. You can turn them off in Settings.',
  'Chưa bật. Bạn bật được trong Cài đặt.': 'Reminders are off. You can turn them on in Settings.',
  'Đèn lồng lại đang trôi về xoáy nước. Hãy cứu dòng sông!':
    'The lanterns are drifting into the whirlpool again. Come save the river!',
  'Màn {0}, {1}, vẫn đang chờ bạn.': 'Level {0}, {1}, is still waiting for you.',
  'Chế độ Vô tận đang chờ kỷ lục mới của bạn.': 'Endless is waiting for your next record.',
  'Chú rái cá vẫn giữ thuyền cho bạn. Ghé bến sông một lát nhé?':
    'The otter is keeping your boat. Stop by the river for a while?',

  // Notice of a store that failed, by its cause
  'Chưa lưu được tiến độ: ổ đĩa đã hết chỗ trống.': 'Progress not saved: there is no space left on the disk.',
  'Chưa lưu được tiến độ: thư mục lưu chỉ cho phép đọc.': 'Progress not saved: the save folder is read-only.',
  'Chưa lưu được tiến độ.': 'Progress could not be saved.',

  // Notice of a damaged store file found at start, by what was done and which store
  '{0} bị hỏng nên đã được lấy lại từ bản sao lưu.': '{0} was damaged and has been restored from its backup.',
  '{0} bị hỏng và không có bản sao lưu dùng được, nên bắt đầu lại từ đầu; tệp hỏng được cất riêng trong thư mục dữ liệu.':
    '{0} was damaged and had no usable backup, so it starts afresh; the damaged file is kept aside in the data folder.',
  'Tiến độ': 'Progress',
  'Các ván đã lưu': 'The kept runs',
  'Các dòng sông đã vẽ': 'The drawn rivers',

  // Calls and labels drawn on the board
  'Nổ dây chuyền ×{0}': 'Chain ×{0}',
  'Liên tiếp {0}': 'Streak {0}',
  'Xuyên {0} khe!': '{0} gaps!',
  'Xuyên khe!': 'Gap shot!',
  'Sen +500': 'Lotus +500',
  'Pháo hoa!': 'Fireworks!',
  'Nguồn đèn đã cạn — dọn sạch dòng sông!': 'No more lanterns. Clear the river!',
  'Con nước thứ {0}': 'Wave {0}',
  'Con nước {0}': 'Wave {0}',
  'Bắn!': 'Go!',
  'Dọn sạch dòng sông': 'Clear the river',

  // Kept runs: watching, best results, the daily river, game files
  'Sông hôm nay': 'Daily river',
  'Mở tệp ván chơi': 'Open a game file',
  'Kết quả tốt nhất': 'Best results',
  'Ván hay nhất của màn này chưa được lưu.': 'This level\'s best game was not kept.',
  'Xem ván hay nhất': 'Watch the best game',
  'Lưu tệp ván chơi': 'Save the game file',
  'Những lần qua màn gần đây': 'Recent wins',
  'Mười ván hay nhất hôm nay': 'Today\'s best ten',
  'Hôm nay chưa có ván nào.': 'No games played today yet.',
  'Tua tới lúc': 'Seek to a time',
  'Xem lại ván này': 'Watch this game',
  'Tới lần nổ sau': 'Next burst',
  'Xem tiếp': 'Play',
  'Dừng xem': 'Pause',
  'Không lưu được các ván đã chơi.': 'Your kept games could not be saved.',
  'Chơi liền': 'Days in a row',
  'Xem lại: {0}. {1}': 'Replay: {0}. {1}',
  'Xem lại sông: {0}': 'Replay of the river: {0}',
  'Xem lại Vô tận: {0}': 'Replay of Endless: {0}',
  'Ván trong tệp này không thể là một ván thật.': 'The game in this file could not have been played.',
  'Tệp này không phải một ván Solvane ({0}).': 'This file is not a Velmora game ({0}).',
  'Thời gian': 'Time',
  'Ngày': 'Date',
  'Chơi {0} ngày liền': 'Days in a row: {0}',
  'Sông hôm nay #{0} · {1}': 'Daily river #{0} · {1}',
  'Sông mới sau {0}': 'Next river in {0}',
  'Ván tính điểm hôm nay: {0} điểm, {1}.': 'Today\'s counted game: {0} points, {1}.',
  'Ván đầu tiên bạn chơi xong hôm nay sẽ được tính.': 'The first game you finish today is the one that counts.',
  'Chơi luyện tập': 'Play for practice',
  'Ván này được tính cho hôm nay.': 'This game counts for today.',
  'Ván luyện tập: mỗi ngày chỉ ván đầu tiên được tính.': 'Practice: only the first game of each day counts.',
  'Xem ván tính điểm': 'Watch the counted game',
  'Chép kết quả': 'Copy my result',
  'Kết quả để chia sẻ': 'Result to share',
  'Đã chép kết quả.': 'Result copied.',
  'Không chép được: hãy chọn và chép đoạn chữ.': 'Could not copy: select the text and copy it.',
  // River workshop: its screen, panels, rule markers and code messages
  'Xưởng sông': 'River workshop',
  'Sông mới': 'New river',
  'Từ màn…': 'From level…',
  'Tuỳ chỉnh': 'Options',
  'Tên sông': 'River name',
  'Đêm': 'Night',
  'Nhịp': 'Pace',
  'Số màu': 'Colors',
  'Mục tiêu': 'Target',
  'Trời': 'Sky',
  'Trời quang': 'Clear sky',
  'Mưa': 'Rain',
  'Giông': 'Storm',
  'Gió': 'Wind',
  'Cảnh': 'Scene',
  'Đêm trăng': 'Moonlit',
  'Mùa gặt': 'Harvest',
  'Ngọc bích': 'Jade',
  'Hoàng hôn': 'Dusk',
  'Sương mù': 'Mist',
  'Ban ngày': 'Day',
  'Tối': 'Dark',
  'Dòng {0}': 'Course {0}',
  'Thêm dòng': 'Add course',
  'Bỏ dòng': 'Remove course',
  'Thuyền': 'Boat',
  'Thử': 'Test',
  'Chơi sông này': 'Play this river',
  'Lưu': 'Save',
  'Chia sẻ': 'Share',
  'Sông của bạn': 'Your rivers',
  'Đóng': 'Close',
  'Kéo điểm để uốn sông. Nhấn đúp để thêm điểm, giữ lâu hoặc bấm phải để xoá.':
    'Drag a point to bend the river. Double-click or double-tap to add one; long-press or right-click to delete it.',
  'Phím: Tab chọn điểm, mũi tên dời, Insert thêm, Delete xoá.':
    'Keys: Tab picks a point, arrows move it, Insert adds, Delete removes.',
  'Sông giữ đủ mọi luật': 'The river keeps every rule',
  'Sông phạm {0} luật: lưu được, nhưng chưa chia sẻ được':
    'The river breaks {0} rules: you can save it, but not share it yet',
  'Sông phải bắt đầu ngoài bảng': 'A river must start off the board',
  'Sông phải chảy vào bảng': 'The river must flow onto the board',
  'Sông không được ra khỏi bảng': 'The river must not leave the board',
  'Sông chạm dải trên cùng': 'The river runs into the top band',
  'Sông quá gần thuyền': 'The river comes too close to the boat',
  'Xoáy nước quá gần thuyền': 'The whirlpool is too close to the boat',
  'Hai đoạn sông quá sát nhau': 'Two stretches of river are too close',
  'Chỗ giao nhau không có cầu': 'A crossing has no bridge',
  'Sông quá ngắn cho đêm này': 'The river is too short for this night',
  'Sông quá dài cho đêm này': 'The river is too long for this night',
  'Đây không phải mã sông Solvane': 'This is not a Velmora river code',
  'Mã này của một bản Solvane mới hơn': 'This code comes from a newer Velmora',
  'Mã sông bị hỏng hoặc thiếu': 'The river code is damaged or incomplete',
  'Sông trong mã này không hợp lệ': 'The river in this code is not valid',
  'Mã sông': 'River code',
  'Chép mã': 'Copy code',
  'Đã chép mã': 'Code copied',
  'Tải tệp sông': 'Download file',
  'Mở mã': 'Open code',
  'Mở tệp': 'Open file',
  'Đã mở sông': 'River opened',
  'Đã lưu': 'Saved',
  'Không lưu được': 'Could not save',
  'Ổ đĩa đã đầy': 'The disk is full',
  'Thư mục dữ liệu chỉ cho đọc': 'The data folder is read-only',
  'Kho đã đủ {0} sông: xoá bớt một sông để lưu': 'You already keep {0} rivers: delete one to save this',
  'Chưa có sông nào': 'No rivers yet',
  'Sông của người khác': 'Rivers from others',
  'Sông không tên': 'Untitled river',
  'Mở': 'Open',
  'Xoá': 'Delete',
  'Đang thử {0} ván…': 'Playing {0} games…',
  'Tay chơi': 'Player',
  'Thắng': 'Wins',
  'Cao thủ': 'Expert',
  'Khá': 'Fair',
  'Mới chơi': 'Beginner',
  'Người máy chơi {0} ván mỗi tay. Thời gian: trung vị các ván thắng; điểm: trung vị mọi ván.':
    'The automatic player played {0} games per skill. Time: median of the won games; score: median of all games.',

  // World board: its settings screen, tables, the state of sent games, the board's refusals
  'Bảng thế giới': 'World board',
  'Bảng thế giới: tắt': 'World board: off',
  'Bảng thế giới: bật': 'World board: on',
  'Bảng thế giới đang bật: tên của bạn và các ván đã chơi xong được gửi tới {0}.':
    'World board on: your name and your finished games are sent to {0}.',
  'Khi bật, Solvane gửi tới bảng tên của bạn và các ván đã chơi xong (màn hay sông, hạt giống, trời, các lượt bắn), không gửi gì khác.':
    'When on, Velmora sends the board your name and your finished games (level or river, seed, sky, shots), and nothing else.',
  'Địa chỉ bảng': 'Board address',
  'Tên trên bảng': 'Name on the board',
  'Bật bảng thế giới': 'Turn the world board on',
  'Tắt bảng thế giới': 'Turn the world board off',
  'Quên tôi trên bảng này': 'Forget me on this board',
  'Bạn là {0} trên {1}.': 'You are {0} on {1}.',
  'Bảng thế giới đang tắt. Bảng: {0}.': 'The world board is off. Board: {0}.',
  'Bảng thế giới đang tắt.': 'The world board is off.',
  'Đang hỏi bảng…': 'Asking the board…',
  'Bảng và máy này đã quên bạn.': 'The board and this device have forgotten you.',
  'Bảng không trả lời. Hãy thử lại sau.': 'The board did not answer. Try again later.',
  'Ngoại tuyến, {0} ván đang chờ gửi.': 'Offline, {0} games waiting.',
  'Bảng thế giới: đang chờ gửi.': 'World board: waiting to send.',
  'Bảng thế giới đã nhận: hạng {0}.': 'World board: accepted, rank {0}.',
  'Bảng thế giới đã nhận.': 'World board: accepted.',
  'Bảng thế giới từ chối: {0}': 'World board: refused. {0}',
  '{0} người chơi': '{0} players',
  'Chưa ai có ván trên bảng này.': 'Nobody has a game on this board yet.',
  'Xem ván của {0}': 'Watch the game of {0}',
  'Bảng thế giới không trả lời.': 'The world board does not answer.',
  'Bảng thế giới hôm nay': 'Today\'s world board',
  'Bảng thế giới của màn này': 'This level\'s world board',
  'Địa chỉ bảng phải bắt đầu bằng https:// (hoặc http:// trên máy này hay mạng riêng).':
    'A board address starts with https:// (or http:// on this machine or a private network).',
  'Địa chỉ bảng này không đúng.': 'That is not a board address.',
  'http:// chỉ dùng cho bảng trên máy này hay mạng riêng; hãy dùng https://.':
    'http:// is only for a board on this machine or a private network; use https://.',
  'Hãy nhập một tên.': 'Type a name.',
  'Tên dài quá 24 ký tự.': 'That name is longer than 24 characters.',
  'Tên chỉ gồm chữ, số, dấu cách và các dấu - _ .': 'A name holds only letters, digits, spaces and - _ .',
  'Tên này đã có người dùng.': 'That name is already taken.',
  'Tên này không đọc được.': 'That name could not be read.',
  'Quá nhiều người chơi mới từ địa chỉ này; hãy thử lại sau.':
    'Too many new players from this address; try again later.',
  'Ván này không thể là một ván thật.': 'No real game could have gone like this.',
  'Ván này đã được một người chơi khác gửi.': 'Another player already sent this game.',
  'Bạn đã gửi ván này rồi.': 'You already sent this game.',
  'Bảng không chơi lại được ván này.': 'The board could not replay this game.',
  'Bảng không nhận ra đây là một ván.': 'The board did not take this as a game.',
  'Bảng không còn biết bạn nữa.': 'The board no longer knows you.',
  'Bảng trả lời: {0}': 'The board says: {0}',
  'Không lưu được bảng thế giới trên máy này.': 'Could not store the world board on this device.',
  'Sông của mọi người': 'Rivers of others',
  'Mới nhất': 'Newest',
  'Nhiều bình chọn nhất': 'Most voted',
  'Chưa có sông nào được đăng.': 'No river has been published yet.',
  'của {0}': 'by {0}',
  '{0} lượt chơi': '{0} plays',
  '{0} bình chọn': '{0} votes',
  'Bình chọn': 'Vote',
  'Bảng': 'Board',
  'Đã bình chọn.': 'Voted.',
  'Bảng thế giới của sông này': 'This river\'s world board',
  'Đăng lên bảng thế giới': 'Publish on the world board',
  'Đã đăng lên bảng thế giới.': 'Published on the world board.',
  'Bảng không nhận mã sông này.': 'The board did not take this river code.',
};

// The English table: the texts above, then each level's name from the catalogue, whose record
// holds its names and blurbs in both languages (the Vietnamese name is the key).
const EN = Object.freeze(Object.assign(TEXTS, Object.fromEntries(maps.map((m) => [m.name, m.en]))));

// ---------------------------------------------------------------------------------------
// Translating and formatting

const PLACEHOLDER = /\{(\d)\}/g;

// Fills every placeholder in one pass, so text that a value brings in is never searched again.
// A placeholder without a value stays visible rather than reading "undefined".
function t(text) {
  const taken = lang === 'en' && hasOwn.call(EN, text) ? EN[text] : String(text);
  if (taken.indexOf('{') < 0) return taken;
  const values = arguments;
  return taken.replace(PLACEHOLDER, (whole, d) => (+d + 1 < values.length ? String(values[+d + 1]) : whole));
}

// The heads-up display formats its score every frame: keep one formatter per locale.
const formatters = {};
function num(n) {
  const locale = lang === 'en' ? 'en-US' : 'vi-VN';
  const f = formatters[locale] || (formatters[locale] = new Intl.NumberFormat(locale));
  return f.format(n);
}

// One line about the real river behind level `index`, from its catalogue record. Callers
// pass level indices only; anything else shows no blurb rather than "undefined".
function about(index) {
  const m = Number.isInteger(index) ? maps[index] : undefined;
  return m ? m.about[lang === 'en' ? 1 : 0] : '';
}

// ---------------------------------------------------------------------------------------
// Switching the page's static texts. The first switch remembers each static text node whose
// trimmed text is a key, and every aria-label, with the key it had then; every switch
// rewrites them from those keys, so the page can go back and forth any number of times.

const pageTexts = [];

function collectPageTexts(doc) {
  if (doc.body) {
    const walker = doc.createTreeWalker(doc.body, 4 /* NodeFilter.SHOW_TEXT */);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const key = node.data.trim();
      if (hasOwn.call(EN, key)) pageTexts.push({ node, key });
    }
  }
  for (const el of doc.querySelectorAll('[aria-label]')) {
    pageTexts.push({ el, key: el.getAttribute('aria-label') });
  }
}

function applyPageTexts() {
  for (const item of pageTexts) {
    const text = t(item.key);
    if (item.el) { item.el.setAttribute('aria-label', text); continue; }
    const data = item.node.data;
    const current = data.trim();
    // A node the shell has emptied stays empty.
    if (!current) continue;
    const at = data.indexOf(current);
    item.node.data = data.slice(0, at) + text + data.slice(at + current.length);
  }
}

function setLang(language) {
  lang = language;
  const doc = globalThis.document;
  if (!doc) return;
  doc.documentElement.setAttribute('lang', language);
  doc.title = t('Solvane');
  if (!pageTexts.length) collectPageTexts(doc);
  applyPageTexts();
}

// The language of a load: the record's choice, else the shell's, else English unless the
// browser's preferred languages put Vietnamese ahead of English.
function firstLang(chosen, shell, preferred) {
  for (const l of [chosen, shell]) if (l === 'vi' || l === 'en') return l;
  for (const tag of preferred || []) {
    const base = String(tag).toLowerCase().split('-')[0];
    if (base === 'vi' || base === 'en') return base;
  }
  return 'en';
}

export { EN };
export let lang = 'vi';
export { firstLang };
export { t };
export { num };
export { about };
export { setLang };
