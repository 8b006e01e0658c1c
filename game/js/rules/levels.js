// Solvane rules: the level catalogue. Forty levels in four nights of ten: river courses,
// the boat's place, scene theme and difficulty. Builds and caches each level's `Path`s
// (from path.js), bridges every crossing, gives an endless game's level, picks a game's sky
// from its level and seed, and gives the time bonus of a won game. Never touches the page.
// Every control point that comes out of a sine, cosine or power is rounded with `tron`,
// so the courses are the same on every engine.
import { Path, W, lerp, rng, tron } from './path.js';

var PI = Math.PI;

export const LEVELS = 40;
export const NIGHTS = 4;
export const PER_NIGHT = LEVELS / NIGHTS;
export const RAIN = 1;
export const STORM = 2;
export const WIND = 3;

// One row per position within a night; every night repeats them.
var TUNE = [
  { speed: 34, colors: 4, target: 1600, start: 0.36, run: 0.46 },
  { speed: 37, colors: 4, target: 2200, start: 0.34, run: 0.44 },
  { speed: 41, colors: 4, target: 2900, start: 0.34, run: 0.42 },
  { speed: 43, colors: 4, target: 3200, start: 0.32, run: 0.42 },
  { speed: 44, colors: 4, target: 3400, start: 0.32, run: 0.42 },
  { speed: 43, colors: 5, target: 3400, start: 0.32, run: 0.42 },
  { speed: 45, colors: 5, target: 3800, start: 0.3, run: 0.4 },
  { speed: 46, colors: 5, target: 4200, start: 0.3, run: 0.4 },
  { speed: 46, colors: 5, target: 4400, start: 0.3, run: 0.4 },
  { speed: 48, colors: 5, target: 5000, start: 0.3, run: 0.4 },
];
var NIGHT = [
  { speed: 1, colors: 0, target: 1, glow: false },
  { speed: 1.07, colors: 0, target: 1.18, glow: true },
  { speed: 1.14, colors: 1, target: 1.35, glow: false },
  { speed: 1.2, colors: 1, target: 1.5, glow: true },
];
// Rivers flowing at once each flow slower, indexed by the number of courses.
var SHARE = [0, 1, 0.565, 0.42];
// Chance of bad weather on nights 1 to 4.
var ODDS = [0.3, 0.4, 0.5, 0.6];

// ---------------------------------------------------------------- shape generators
function deg(d) { return d * PI / 180; }

function spiral(o) {
  var cx = o.cx === undefined ? 640 : o.cx, cy = o.cy === undefined ? 392 : o.cy;
  var dir = o.dir || 1, sq = o.sq || 1, petals = o.petals || 0, amp = o.amp || 0;
  var k = Math.round(o.turns * (petals || o.shape ? 40 : 18));
  var pts = [];
  for (var i = 0; i <= k; i++) {
    var t = i / k, a = o.from + dir * t * o.turns * 2 * PI;
    var m = o.shape ? o.shape(a) : 1 + amp * Math.cos(petals * a);
    var c = Math.cos(a), s = Math.sin(a);
    pts.push([
      tron(cx + lerp(o.rx[0], o.rx[1], t) * m * Math.sign(c) * Math.pow(Math.abs(c), sq)),
      tron(cy + lerp(o.ry[0], o.ry[1], t) * m * Math.sign(s) * Math.pow(Math.abs(s), sq)),
    ]);
  }
  return (o.lead || []).concat(pts, o.tail || []);
}

// Outline of a regular n-gon (soft 1) softened towards a circle (soft 0).
function poly(n, turn, soft) {
  turn = turn || 0;
  soft = soft === undefined ? 0.8 : soft;
  var w = 2 * PI / n;
  return function (a) {
    var d = ((a - turn) % w + w) % w;
    return lerp(1, Math.cos(PI / n) / Math.cos(d - PI / n), soft);
  };
}

// Mirrors about (640, 388): the boat sits a little below the board's middle.
function mirror(fx, fy) {
  return function (pts) { return pts.map(function (p) { return [fx(p[0]), fy(p[1])]; }); };
}
var same = function (v) { return v; };
var turnAround = mirror(function (x) { return W - x; }, function (y) { return 776 - y; });
var flipX = mirror(function (x) { return W - x; }, same);
var flipY = mirror(same, function (y) { return 776 - y; });

// A river snaking down and up the columns `xs` with rounded bends.
function uon(xs, top, bottom, up) {
  var pts = [];
  for (var i = 0; i < xs.length; i++) {
    var x = xs[i], down = (i + (up || 0)) % 2 === 0;
    var a = down ? top : bottom, b = down ? bottom : top, k = down ? 1 : -1;
    var w = (i + 1 < xs.length ? xs[i + 1] : 2 * x - xs[i - 1]) - x, r = w / 2;
    if (i === 0) pts.push([x, a]);
    pts.push([x, lerp(a, b, 0.5)], [x, b - k * r * 0.5]);
    if (i + 1 < xs.length) {
      pts.push([x + 0.32 * r, b + 0.22 * k * r], [x + r, b + 0.5 * k * r],
        [x + w - 0.32 * r, b + 0.22 * k * r], [x + w, b - 0.5 * k * r]);
    }
  }
  return pts;
}

// A five-pointed star with rounded tips.
function sao() {
  var p = function (d, m) { return [tron(640 + 565 * m * Math.cos(deg(d))), tron(405 + 308 * m * Math.sin(deg(d)))]; };
  var pts = [[-40, 470], [60, 420]];
  for (var c = 198; c <= 486; c += 72) {
    if (c !== 198) pts.push(p(c - 10, 0.86));
    pts.push(p(c, 1), p(c + 10, 0.86), p(c + 30, 0.6));
    if (c !== 486) pts.push(p(c + 36, 0.57), p(c + 42, 0.6));
  }
  return pts;
}

// A phoenix's tail: five feathers fanned round the boat at the bottom edge.
function duoi() {
  var p = function (d, m) { return [tron(640 + 560 * m * Math.cos(deg(d))), tron(640 + 535 * m * Math.sin(deg(d)))]; };
  var pts = [[-40, 660], [110, 668], [220, 655], [285, 618]];
  for (var c = 200; c <= 340; c += 35) {
    pts.push(p(c - 11, 0.66), p(c - 11, 0.86), p(c - 6.5, 0.98), p(c, 1.02), p(c + 6.5, 0.98),
      p(c + 11, 0.86), p(c + 11, 0.66));
    if (c !== 340) pts.push(p(c + 13.5, 0.565), p(c + 17.5, 0.53), p(c + 21.5, 0.565));
  }
  return pts.concat([[1000, 625], [935, 665]]);
}

// ---------------------------------------------------------------- shared courses
var nhanhTrai = [[-40, 120], [220, 108], [420, 135], [475, 240], [380, 325], [185, 335], [90, 430], [160, 550],
  [330, 590], [470, 640]];
var ngaTu = [[-40, 250], [130, 290], [300, 220], [470, 115], [640, 165], [810, 245], [910, 350], [905, 470],
  [810, 560], [640, 622], [470, 672], [250, 655], [110, 550], [100, 430]];
var baTrai = [[-40, 120], [220, 105], [440, 120], [530, 205], [440, 285], [240, 280], [110, 340], [140, 440],
  [290, 470], [400, 440]];
var tam = [[-40, 130], [250, 108], [560, 125], [860, 190], [1080, 290], [1195, 420], [1150, 560]];
var chau = [[-40, 250], [140, 200], [330, 125], [560, 110], [800, 170], [1000, 290], [1140, 430], [1185, 560],
  [1080, 660], [860, 665], [640, 600], [470, 520]];
var LEAD = [[40, 780], [42, 600]];
var rongTrai = spiral({ from: PI, turns: 1.02, rx: [592, 250], ry: [304, 150], lead: LEAD });
var uyen = spiral({ from: 0, dir: 1, turns: 1.6, rx: [215, 100], ry: [282, 120], cx: 300, cy: 395,
  lead: [[560, -60], [535, 130]] });

// ---------------------------------------------------------------- the 40 levels
function one(pts, bridges) { return bridges ? { pts: pts, bridges: bridges } : { pts: pts }; }
// A level: its Vietnamese name (the key of the English table's entry for it), its English
// name, its blurb [Vietnamese, English], then its scene and courses.
function lvl(name, en, about, theme, shooter, courses, extra) {
  var m = { name: name, en: en, about: about, theme: theme, shooter: shooter, paths: courses };
  for (var k in extra || {}) m[k] = extra[k];
  return m;
}

export const maps = [
  // Night one: the north.
  lvl('Sông Nho Quế', 'Little Landing', ['Dòng nước xanh ngọc dưới đèo Mã Pí Lèng, Hà Giang', 'Nho Quế River: jade water below Mã Pí Lèng Pass'],
    'night', [640, 395], [one([[-40, 135], [200, 118], [500, 110], [850, 115], [1085, 170],
    [1180, 350], [1095, 560], [850, 645], [550, 650], [280, 605], [165, 440], [225, 290], [370, 250]])]),
  // Three long terraces swinging left and right down the hillside.
  lvl('Sông Chảy', 'Rice Terraces', ['Bắt nguồn từ vùng ruộng bậc thang Hoàng Su Phì', 'Chảy River: born among the rice terraces of Hoàng Su Phì'],
    'harvest', [560, 570], [one([[-40, 120], [300, 110], [700, 118], [1040, 125], [1180, 200],
    [1050, 278], [700, 285], [350, 275], [130, 295], [85, 365], [165, 428], [460, 438], [800, 432], [1070, 445],
    [1185, 520], [1085, 598], [940, 600]])]),
  lvl('Sông Gâm', 'Snail Shell', ['Qua Bảo Lạc, Na Hang rồi hòa vào sông Lô', 'Gâm River: winds past Bảo Lạc and Na Hang to join the Lô'],
    'jade', [640, 392], [one(spiral({ from: PI, turns: 2.1, rx: [592, 225], ry: [300, 140],
    lead: LEAD }))]),
  lvl('Sông Cầu', 'Bamboo Bridge', ['Dòng sông của những làn điệu quan họ Bắc Ninh', "Cầu River: the river of Bắc Ninh's quan họ folk songs"],
    'dusk', [640, 440], [one([[1320, 140], [1050, 108], [760, 130], [470, 105], [200, 140],
    [88, 290], [140, 470], [330, 590], [640, 645], [920, 615], [1120, 520], [1160, 380], [1030, 270], [800, 235],
    [560, 250], [360, 320]], [[0.2, 0.27], [0.5, 0.57], [0.74, 0.79]])]),
  lvl('Sông Lô', 'Two Streams', ['Qua Hà Giang, Tuyên Quang rồi về Việt Trì', 'Lô River: through Hà Giang and Tuyên Quang to Việt Trì'],
    'mist', [640, 388], [one(nhanhTrai), one(turnAround(nhanhTrai))]),
  lvl('Sông Đuống', 'Lotus Pond', ['Nối sông Hồng với sông Thái Bình qua Bắc Ninh', 'Đuống River: links the Red River with the Thái Bình'],
    'jade', [640, 398], [one(spiral({ from: PI, turns: 1.5, rx: [540, 270], ry: [275, 158],
    cy: 398, petals: 6, amp: 0.085, lead: [[30, 790], [30, 620]] }))]),
  // A sleeping dragon: down the left bank, humped along the bottom, up the right and
  // round the top, coiling in to a whirlpool left of the boat.
  lvl('Sông Đà', 'Sleeping Dragon', ['Dòng sông hùng vĩ qua Lai Châu, Sơn La, Hòa Bình', 'Black River: through the mountains of Sơn La and Hòa Bình'],
    'night', [900, 395], [one([[110, -40], [105, 120], [140, 300], [95, 470], [170, 620], [380, 650],
    [560, 610], [740, 660], [940, 620], [1130, 650], [1200, 480], [1160, 300], [1080, 125], [850, 140], [620, 100],
    [380, 140], [250, 270], [300, 440], [480, 505], [640, 460], [650, 340]], [[0.12, 0.17], [0.63, 0.68]])]),
  // A lagoon: an outer loop along the banks, then an inner loop round the boat.
  lvl('Sông Thương', 'Moon Lagoon', ['Từ núi rừng Lạng Sơn xuôi về đất Bắc Giang', 'Thương River: down from the Lạng Sơn hills through Bắc Giang'],
    'mist', [650, 400], [one([[1320, 112], [1100, 100], [800, 95], [480, 100], [220, 115], [110, 230], [100, 420], [170, 585],
    [380, 640], [700, 645], [1000, 635], [1170, 565], [1200, 400], [1170, 245], [1000, 205],
    [760, 210], [520, 225], [400, 310], [405, 450], [520, 525], [810, 525], [1020, 445],
    [1060, 275]])]),
  lvl('Sông Bạch Đằng', 'Twin Serpents', ['Nơi bãi cọc ngầm từng nhấn chìm thuyền giặc', 'Bạch Đằng River: where hidden stakes wrecked invading fleets'],
    'dusk', [640, 388], [one(rongTrai), one(turnAround(rongTrai))]),
  lvl('Sông Hồng', 'Last Falls', ['Nước đỏ nặng phù sa, chảy qua lòng Hà Nội', 'Red River: silt-red water flowing through Hà Nội'],
    'harvest', [640, 392], [one(spiral({ from: 0, dir: -1, turns: 2.1, rx: [592, 232],
    ry: [300, 140], sq: 0.72, lead: [[1242, 780], [1240, 600]] }), [[0.14, 0.18], [0.45, 0.5], [0.72, 0.76]])]),

  // Night two: from the Đáy to the Hương.
  // A floating market: three narrow loops up and down between the stalls.
  lvl('Sông Đáy', 'Floating Market', ['Qua Phủ Lý, Ninh Bình rồi đổ ra biển', 'Đáy River: past Phủ Lý and Ninh Bình to the sea'],
    'harvest', [310, 390], [one([[1320, 120], [1100, 105], [800, 100], [520, 105], [430, 180],
    [440, 400], [455, 580], [525, 650], [600, 580], [610, 400], [615, 240], [695, 175], [775, 240], [780, 560],
    [865, 640], [945, 560], [950, 400], [955, 250], [1035, 180], [1110, 250], [1120, 400], [1118, 480],
    [1120, 540]])]),
  // A temple roof: the ridge and the lower eave, two wide swings, then the base.
  lvl('Sông Mã', 'Temple Roof', ['Từ Điện Biên vòng qua Lào rồi về xứ Thanh', 'Mã River: from Điện Biên through Laos to Thanh Hóa'],
    'dusk', [640, 440], [one([[-40, 130], [150, 150], [380, 185], [640, 195], [900, 185],
    [1110, 150], [1215, 215], [1150, 300], [920, 335], [640, 342], [360, 335], [140, 305], [70, 400], [150, 560],
    [400, 620], [700, 630], [1000, 615], [1160, 560], [1120, 460], [980, 440]])]),
  lvl('Sông Chu', 'Figure Eight', ['Phụ lưu lớn của sông Mã, từ Lào chảy về xứ Thanh', 'Chu River: from Laos to join the Mã in Thanh Hóa'],
    'jade', [330, 395], [one([[1000, -40], [1070, 110], [1190, 250], [1180, 480], [1040, 640],
    [860, 600], [720, 440], [600, 290], [460, 160], [260, 120], [100, 240], [80, 420], [150, 590], [330, 670],
    [520, 610], [650, 460], [780, 310], [910, 220], [1030, 260], [1060, 380], [980, 480]])], { cross: [0] }),
  // A fish hook: a long shank, the bend round the boat and a barbed point.
  lvl('Sông Hiếu', 'Fish Hook', ['Qua núi đồi miền Tây xứ Nghệ, nhập vào sông Lam', 'Hiếu River: through the hills of western Nghệ An to the Lam'],
    'mist', [430, 395], [one([[1320, 640], [1120, 655], [960, 590], [980, 420], [1130, 270], [1060, 120], [850, 95], [600, 95],
    [330, 100], [125, 185], [60, 390], [140, 590], [350, 680], [600, 665], [740, 530],
    [745, 360], [670, 280]])]),
  lvl('Sông Lam', 'Water Crossroads', ['Qua xứ Nghệ, ra biển ở Cửa Hội gần thành Vinh', 'Lam River: through Nghệ An to the sea at Cửa Hội, near Vinh'],
    'night', [640, 392], [one(ngaTu), one(flipX(ngaTu))], { cross: [0, 1] }),
  lvl('Sông La', 'Paper Kite', ['Nơi Ngàn Phố gặp Ngàn Sâu, giữa đất Hà Tĩnh', 'La River: where the Ngàn Phố meets the Ngàn Sâu in Hà Tĩnh'],
    'harvest', [640, 392], [one(spiral({ from: PI, turns: 1.9, rx: [590, 240], ry: [302, 158],
    shape: poly(4, 0, 0.6), lead: [[-40, 600], [10, 480]] }))]),
  lvl('Sông Gianh', 'Rocky Bay', ['Ranh giới Đàng Trong và Đàng Ngoài thuở trước', 'Gianh River: once the border between Trịnh and Nguyễn lands'],
    'night', [640, 392], [one(spiral({ from: 0, dir: -1, turns: 1.55, rx: [500, 250],
    ry: [262, 160], petals: 3, amp: 0.15, lead: [[1320, 620], [1240, 520]] }))]),
  lvl('Sông Nhật Lệ', 'Honeycomb', ['Đổ ra biển ngay bên Đồng Hới', 'Nhật Lệ River: meets the sea at Đồng Hới'],
    'harvest', [640, 392], [one(spiral({ from: PI, turns: 2, rx: [590, 235], ry: [306, 152],
    shape: poly(6, 0, 0.66), lead: [[-40, 620], [10, 500]] }))]),
  lvl('Sông Thạch Hãn', 'Mandarin Ducks', ['Qua Thành cổ Quảng Trị, nơi thả hoa đăng tri ân', 'Thạch Hãn River: flows past the old Quảng Trị Citadel'],
    'jade', [640, 400], [one(uyen), one(flipX(uyen))]),
  lvl('Sông Hương', 'Cloud Pass', ['Chảy qua chùa Thiên Mụ và Kinh thành Huế', 'Perfume River: past Thiên Mụ Pagoda and the Huế Citadel'],
    'mist', [640, 420], [one([[90, -40]].concat(uon([90, 190, 290, 400], 150, 640),
    [[432, 128], [520, 100], [640, 95], [760, 100], [848, 128]], uon([880, 990, 1090, 1190], 150, 640)),
  [[0.18, 0.212], [0.495, 0.545], [0.828, 0.86]])]),

  // Night three: the centre and the highlands.
  // A crescent moon: the outer rim, a hairpin at the lower horn, the inner rim.
  lvl('Sông Hàn', 'Crescent Moon', ['Cầu Rồng bắc ngang giữa lòng Đà Nẵng', "Hàn River: Đà Nẵng's river, spanned by the Dragon Bridge"],
    'mist', [720, 395], [one([[1320, 130], [1080, 100], [820, 88], [560, 92], [320, 125], [150, 210],
    [75, 360], [110, 520], [250, 630], [480, 672], [760, 670], [1000, 640], [1160, 600], [1090, 540], [880, 560],
    [640, 560], [450, 490], [400, 370], [460, 250], [620, 190], [780, 180], [880, 195], [960, 225]])]),
  // A mountain range: sharp teeth along the top going right, along the bottom coming back.
  lvl('Sông Thu Bồn', 'Mountain Range', ['Từ núi Ngọc Linh chảy về phố cổ Hội An', 'Thu Bồn River: from the Ngọc Linh mountains down to Hội An'],
    'dusk', [640, 392], [one([[-40, 160], [100, 190], [200, 80], [310, 210], [420, 80],
    [540, 210], [660, 80], [780, 210], [900, 80], [1020, 210], [1130, 100], [1210, 300], [1170, 500], [1080, 650],
    [960, 500], [840, 650], [720, 500], [600, 650], [480, 500], [360, 650], [240, 500], [190, 350]])]),
  lvl('Sông Hoài', 'Three Streams', ['Đèn hoa đăng trôi qua phố cổ Hội An', 'Hoài River: paper lanterns drift through old Hội An'],
    'night', [640, 400], [one(baTrai), one(flipX(baTrai)), one([[1320, 665], [1130, 625], [960, 665],
    [800, 610], [640, 575], [480, 610], [320, 665], [160, 610]])], { pace: 0.88 }),
  // A knot: a wide loop round the board, then two curls that cross themselves.
  lvl('Sông Trà Khúc', 'The Knot', ['Qua Quảng Ngãi, dưới chân núi Thiên Ấn', 'Trà Khúc River: through Quảng Ngãi, below Thiên Ấn Mountain'],
    'jade', [640, 190], [one([[-40, 590], [150, 598], [330, 570], [550, 455], [720, 350], [840, 320], [930, 430], [860, 570],
    [730, 570], [570, 455], [400, 340], [230, 310], [100, 400], [110, 560], [190, 670],
    [550, 690], [900, 685], [1130, 630], [1200, 470], [1150, 330], [1050, 320], [1010, 400]])],
  { cross: [0, 1] }),
  // A carp: in through the tail, round the belly and the head, and out through the tail.
  lvl('Sông Kôn', 'Golden Carp', ['Chảy qua đất Tây Sơn, quê của Nguyễn Huệ', 'Kôn River: through Tây Sơn, home of Emperor Quang Trung'],
    'harvest', [440, 392], [one([[1320, 120], [1050, 95], [720, 110], [430, 200], [250, 390], [100, 610], [55, 390], [100, 170],
    [420, 590], [700, 675], [1000, 668], [1180, 540], [1210, 360], [1100, 210], [930, 260],
    [870, 450], [980, 600]])], { cross: [0] }),
  lvl('Sông Ba', 'Carousel', ['Từ Tây Nguyên xuôi về Phú Yên, ra biển ở Tuy Hòa', 'Ba River: from the Central Highlands to the sea at Tuy Hòa'],
    'dusk', [640, 392], [
    one(spiral({ from: PI, turns: 0.9, rx: [585, 560], ry: [298, 286], lead: LEAD })),
    one(spiral({ from: 0, dir: -1, turns: 1.15, rx: [420, 260], ry: [212, 152],
      lead: [[1340, 500], [1200, 480], [1100, 440]] })),
  ], { cross: [0] }),
  // A gourd lake entered from the top: round the small bulb, the big bulb, into the neck.
  lvl('Sông Sê San', 'Gourd Lake', ['Qua thủy điện Ialy rồi chảy sang Campuchia', 'Sê San River: runs west past the Yaly dam into Cambodia'],
    'jade', [380, 395], [one([[770, -40], [760, 80], [600, 110], [350, 100], [130, 190], [65, 400], [150, 610], [400, 670],
    [640, 620], [770, 500], [950, 640], [1160, 560], [1200, 360], [1080, 190], [880, 170],
    [730, 295], [450, 230], [230, 380], [420, 570], [690, 390]])]),
  // A maze of straight runs and square turns.
  lvl('Sông Sêrêpôk', 'The Maze', ['Qua Buôn Đôn xứ voi rồi chảy sang Campuchia', 'Sêrêpôk River: past the elephant country of Buôn Đôn'],
    'night', [640, 400], [one([[-40, 105], [1165, 105], [1190, 130], [1190, 615], [1165, 640], [955, 640], [930, 615],
    [930, 285], [905, 260], [775, 260], [750, 285], [750, 615], [725, 640], [520, 640],
    [520, 285], [495, 260], [355, 260], [330, 285], [330, 640], [160, 640], [150, 240]])]),
  lvl('Sông Đa Nhim', 'Phoenix Tail', ['Sông cao nguyên Lâm Đồng, đầu nguồn sông Đồng Nai', 'Đa Nhim River: a highland headwater of the Đồng Nai'],
    'harvest', [640, 600], [one(duoi())], { pace: 0.8 }),
  lvl('Sông Cái', 'Nine Bends', ['Từ núi rừng xuôi ra biển duyên hải Nam Trung Bộ', 'Cái River: from the hills down to the south-central coast'],
    'mist', [640, 585], [one([[-40, 600], [60, 580]].concat(uon([95, 215, 335, 455, 575, 695, 815,
    935, 1055, 1185], 125, 400, 1), [[1185, 520], [1130, 630], [1000, 665], [880, 610]]))], { pace: 0.82 }),

  // Night four: the south.
  // A breaking wave: the swell along the top, the trough, the face rising and the curl.
  lvl('Sông La Ngà', 'Breaking Wave', ['Từ cao nguyên Lâm Đồng đổ về hồ Trị An', 'La Ngà River: from the Lâm Đồng highlands into Trị An Lake'],
    'night', [370, 350], [one([[-40, 120], [300, 105], [950, 105], [1140, 160], [1185, 360], [1140, 565], [950, 645], [620, 655],
    [300, 645], [130, 600], [100, 475], [280, 505], [520, 470], [680, 340], [800, 235],
    [990, 230], [1115, 365], [1075, 515], [940, 570], [830, 495], [860, 390], [965, 500]])]),
  lvl('Sông Bé', 'Apricot Blossom', ['Chảy qua Bình Phước rồi nhập vào sông Đồng Nai', 'Bé River: through Bình Phước to join the Đồng Nai'],
    'harvest', [640, 392], [one(spiral({ from: PI, turns: 1.45, rx: [530, 265], ry: [272, 170],
    petals: 5, amp: 0.09, lead: [[-40, 620], [20, 500]] }))]),
  lvl('Sông Nhà Bè', 'Meeting Waters', ['Nơi sông Sài Gòn gặp sông Đồng Nai', 'Nhà Bè River: where the Saigon and Đồng Nai rivers meet'],
    'jade', [600, 392], [one(tam), one(turnAround(tam)), one([[1060, -40], [1020, 100], [930, 250],
    [880, 400], [910, 530], [1030, 550]])], { cross: [0] }),
  // A coiled dragon: two coils round the boat, the head breaking out across both.
  lvl('Sông Đồng Nai', 'Coiled Dragon', ['Con sông nội địa dài nhất Việt Nam, qua Biên Hòa', 'Đồng Nai River: the longest river wholly within Vietnam'],
    'dusk', [640, 350], [one([[-40, 590], [250, 585], [600, 585], [850, 580], [980, 500], [985, 300], [870, 145], [640, 115],
    [400, 135], [230, 240], [205, 400], [300, 490], [520, 480], [760, 470], [840, 350],
    [770, 245], [600, 235], [480, 270], [440, 380], [450, 510], [500, 650], [1140, 668]])],
  { cross: [0, 1] }),
  lvl('Sông Sài Gòn', 'Hourglass', ['Uốn lượn giữa lòng Thành phố Hồ Chí Minh', 'Saigon River: winding through the heart of Hồ Chí Minh City'],
    'mist', [640, 560], [one([[-40, 100], [300, 98], [900, 98], [1150, 125], [1170, 230],
    [900, 310], [640, 385], [380, 460], [120, 560], [130, 660], [400, 685], [880, 685], [1150, 660], [1160, 560],
    [900, 460], [640, 385], [380, 310], [170, 235]])], { cross: [0] }),
  lvl('Sông Vàm Cỏ Đông', 'Night Star', ['Chảy từ Campuchia qua Tây Ninh và Long An', 'Vàm Cỏ Đông River: from Cambodia through Tây Ninh and Long An'],
    'night', [640, 405], [one(sao())]),
  // A gate of three nested arches joined by hairpins at alternating feet.
  lvl('Sông Vàm Cỏ Tây', "Heaven's Gate", ['Băng qua Đồng Tháp Mười, chảy về Tân An', 'Vàm Cỏ Tây River: through the Plain of Reeds to Tân An'],
    'dusk', [640, 560], [one([[72, 780], [75, 600], [85, 400], [160, 220], [360, 100], [640, 85], [920, 100], [1120, 220],
    [1185, 400], [1190, 565], [1150, 625], [1105, 565], [1090, 420], [1015, 280], [850, 200],
    [640, 188], [430, 200], [265, 280], [200, 420], [195, 565], [242, 625], [290, 565],
    [305, 470], [370, 370], [500, 312], [640, 300], [780, 312], [905, 370], [965, 450],
    [980, 500], [982, 540], [981, 575], [980, 610]])]),
  lvl('Sông Tiền', 'Dragon Dance', ['Nhánh bắc của sông Cửu Long, qua Mỹ Tho', "Tiền River: the Mekong's northern branch, past Mỹ Tho"],
    'harvest', [620, 388], [one(chau), one(flipY(chau))], { cross: [0, 1, 0] }),
  lvl('Sông Hậu', 'Eye of the Storm', ['Qua Châu Đốc, Long Xuyên, Cần Thơ rồi ra biển', 'Hậu River: past Châu Đốc, Long Xuyên and Cần Thơ to the sea'],
    'mist', [640, 392], [
    one(spiral({ from: deg(180), turns: 0.68, rx: [600, 225], ry: [300, 150], lead: [[-60, 560], [10, 470]] })),
    one(spiral({ from: deg(300), turns: 0.68, rx: [600, 225], ry: [300, 150], lead: [[800, -60], [860, 60]] })),
    one(spiral({ from: deg(60), turns: 0.68, rx: [600, 225], ry: [300, 150], lead: [[1340, 560], [1130, 625]] })),
  ]),
  lvl('Sông Cửu Long', 'Sea of Lanterns', ['Được đặt tên theo chín cửa sông đổ ra biển', 'Mekong River: called Cửu Long, the Nine Dragons, in Vietnam'],
    'night', [640, 392], [one(spiral({ from: PI, turns: 2.1, rx: [590, 230], ry: [298, 150],
    petals: 9, amp: 0.035, lead: LEAD }))]),
];

// ---------------------------------------------------------------- crossings
// Bridges every place where courses cross, so that one river passes under the other.
// `cross[k]` 1 puts crossing k's bridge on the later pass (course b), 0 on the earlier.
var J = 5, BOX = 24;

// Chord starts of one course by grid cell of the box's size, so that only chords whose
// start can lie within the box are tested; every pair is still taken in the same order.
function cells(P) {
  var grid = new Map();
  for (var j = 0; j + J < P.n; j += J) {
    var key = cellKey(Math.floor(P.xs[j] / BOX), Math.floor(P.ys[j] / BOX));
    var list = grid.get(key);
    if (list) list.push(j); else grid.set(key, [j]);
  }
  return grid;
}
function cellKey(gx, gy) { return (gx + 4096) * 8192 + gy + 4096; }
function byNumber(a, b) { return a - b; }

function weave(paths, cross) {
  var k = 0, pa = {}, pb = {}, grids = paths.map(cells);
  for (var a = 0; a < paths.length; a++) {
    for (var b = a; b < paths.length; b++) {
      var A = paths[a], B = paths[b], grid = grids[b];
      for (var i = 0; i + J < A.n; i += J) {
        var px = A.xs[i], py = A.ys[i], rx = A.xs[i + J] - px, ry = A.ys[i + J] - py;
        // Against itself, skip the neighbouring stretch that is always close.
        var from = a === b ? i + 60 : 0, gx = Math.floor(px / BOX), gy = Math.floor(py / BOX), near = [];
        for (var dx = -1; dx <= 1; dx++) {
          for (var dy = -1; dy <= 1; dy++) {
            var list = grid.get(cellKey(gx + dx, gy + dy));
            if (list) for (var c = 0; c < list.length; c++) if (list[c] >= from) near.push(list[c]);
          }
        }
        near.sort(byNumber);
        for (var m = 0; m < near.length; m++) {
          var j = near[m], qx = B.xs[j], qy = B.ys[j];
          if (Math.abs(qx - px) > BOX || Math.abs(qy - py) > BOX) continue;
          var sx = B.xs[j + J] - qx, sy = B.ys[j + J] - qy, den = rx * sy - ry * sx;
          if (den === 0) continue;
          var t = ((qx - px) * sy - (qy - py) * sx) / den;
          var u = ((qx - px) * ry - (qy - py) * rx) / den;
          if (t < 0 || t >= 1 || u < 0 || u >= 1) continue;
          var s = 2 * i + 2 * J * t, v = 2 * j + 2 * J * u;
          A.at(s, pa);
          B.at(v, pb);
          var sin = Math.abs(pa.tx * pb.ty - pa.ty * pb.tx);
          var half = Math.min(130, 48 / Math.max(0.3, sin) + 6);
          if (cross[k % cross.length] === 1) B.bridges.push([v - half, v + half]);
          else A.bridges.push([s - half, s + half]);
          k++;
        }
      }
    }
  }
  paths.crossings = k;
}
export { weave };

var cache = [];
export function mapPaths(m) {
  if (!cache[m]) {
    var map = maps[m];
    var paths = map.paths.map(function (c) { return new Path(c.pts, c.bridges); });
    if (map.cross) weave(paths, map.cross);
    cache[m] = paths;
  }
  return cache[m];
}

// ---------------------------------------------------------------- level records
// The speed row `row` of night `night` (both from 0) for a river of `courses` courses.
export function tuneOf(night, row, courses, pace) {
  var tune = TUNE[row], n = NIGHT[night];
  return {
    glow: n.glow,
    speed: Math.round(tune.speed * n.speed * SHARE[courses] * (pace === undefined ? 1 : pace) * 10) / 10,
    colors: Math.min(6, tune.colors + n.colors),
    target: Math.round(tune.target * n.target),
    start: tune.start,
    run: tune.run,
  };
}

export function level(i) {
  var n = Math.floor(i / PER_NIGHT), map = maps[i];
  var tune = tuneOf(n, i % PER_NIGHT, map.paths.length, map.pace);
  return {
    index: i,
    map: i,
    night: n + 1,
    glow: tune.glow,
    name: map.name,
    theme: map.theme,
    shooter: map.shooter,
    paths: mapPaths(i),
    speed: tune.speed,
    colors: tune.colors,
    target: tune.target,
    start: tune.start,
    run: tune.run,
  };
}

// An endless game on level `i`'s rivers: its own pace, colours and first wave's target;
// later waves raise them in the game itself.
var ENDLESS = { speed: 36, colors: 4, target: 1800 };
export function endlessLevel(i) {
  var lv = level(i);
  lv.speed = ENDLESS.speed;
  lv.colors = ENDLESS.colors;
  lv.target = ENDLESS.target;
  lv.endless = true;
  return lv;
}

// The sky follows from level and seed alone, so a replaying server sees the same weather.
// Its stream is kept apart from the game's own two streams.
export function skyOf(index, seed) {
  if (index < 3) return 0;
  var g = rng(seed ^ 0x1B873593);
  if (g() > ODDS[Math.floor(index / PER_NIGHT) % NIGHTS]) return 0;
  return 1 + Math.floor(3 * g());
}

// The time bonus of a won game of a level whose target is `target`, won in `seconds`: 12
// points a second under a par of target/22 + 45 s, to the nearest 10. One source for page,
// verifier and board.
export function timeBonus(target, seconds) {
  return Math.max(0, Math.round((target / 22 + 45 - seconds) * 12 / 10) * 10);
}

// The sky a game on level record `level` has when none is given: a drawn river's is the one
// its maker chose, a catalogue level's follows from its index and the seed.
export function levelSky(level, seed) {
  return level.custom ? level.sky : skyOf(level.index, seed);
}
