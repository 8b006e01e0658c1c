// What a second start asks the launcher named in launcher.url, each in one short loopback
// HTTP request: whether it answers as this launcher's page, and to bring its window
// forward. Never touches the data folder.
#pragma once
#include <string>

// True when http://127.0.0.1:<port><prefix>alive, asked with HEAD, answers within a
// second as only a launcher holding that token does: 405, GET alone allowed. (A GET would
// open an alive stream, whose end cuts short the minute a starting launcher gives its
// browser; the page itself would take the news of a healed record from its window.)
bool answers_as_page(unsigned short port, std::string const& prefix);

// True when the page's launcher, asked within five seconds to bring its window forward on
// `display` (platform::window_place() of this process), says it is in front (204).
bool brought_forward(unsigned short port, std::string const& prefix, std::string const& display);
