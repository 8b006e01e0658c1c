// Whether a page address answers as this launcher's page: a second start asks before it
// hands the player over to the launcher named in launcher.url. Owns one short loopback
// HTTP request; never touches the data folder.
#pragma once
#include <string>

// True when http://127.0.0.1:<port><prefix>alive, asked with HEAD, answers within a
// second as only a launcher holding that token does: 405, GET alone allowed. (A GET would
// open an alive stream, whose end cuts short the minute a starting launcher gives its
// browser; the page itself would take the news of a healed record from its window.)
bool answers_as_page(unsigned short port, std::string const& prefix);
