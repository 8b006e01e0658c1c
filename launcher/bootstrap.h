// The launcher's side of the shell bridge, placed into the page just before
// </head>: the stored records, the message handler app shells also provide, and
// the alive stream. And the page's Content-Security-Policy, which lets exactly
// this one inline script run.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "store.h"

// A store's record as read for one page: its JSON text and what reading it healed.
struct Handed {
  std::string text;
  Healing healing = Healing::none;
};

// `records` are the stores' records, one per store in the store table's order;
// `nonce` is this answer's own.
// `board` is the world board given at start (SOLVANE_BOARD_URL for the page), or "".
std::string bootstrap(std::vector<Handed> const& records, std::string_view nonce, std::string_view board = {});
// `board_origin`, when not "", is the one other origin the page may connect to.
std::string page_policy(std::string_view nonce, std::string_view board_origin = {});
// The board address the player chose, as the world store's record (game/js/stores/world.js)
// keeps it in its "address" member; "" for none or a record of another shape.
std::string chosen_board(std::string_view world_record);
