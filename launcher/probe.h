// Whether a page address answers as this launcher's page: a second start asks before it
// hands the player over to the launcher named in launcher.url. Owns one short loopback
// HTTP request; never touches the data folder.
#pragma once
#include <string>

// True when http://127.0.0.1:<port><prefix> answers its alive stream (200, an event
// stream) within a second; only a launcher holding that token does.
bool answers_as_page(unsigned short port, std::string const& prefix);
