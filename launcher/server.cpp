#include "server.h"

#include "platform.h"

namespace {

// The core's rules for the page server: its threads as they come (two for the
// connections, one for the stores' flushed writes, which are every POST), only this
// user's own processes served (another user of the machine, even one who learnt the
// address, gets no answer at all), a store's body limit for its endpoint, the
// handler's plain 400 for what is no request.
http_core::Options options(Site const& site) {
  http_core::Options o;
  o.admit = [](http_core::Peer const& p) {
    return p.v4 && platform::peer_is_this_user(p.address_v4, p.port, p.local_address_v4, p.local_port);
  };
  o.body_limit = [&site](std::string_view target) { return body_limit(site, target); };
  o.malformed = malformed;
  return o;
}

}  // namespace

std::error_code Listener::open() { return core_.open("127.0.0.1:0"); }

std::string Listener::address() const { return core_.address(); }

std::error_code Listener::serve(Site const& site) {
  return core_.serve([&site](Request const& req) { return handle(site, req); }, options(site));
}

std::string answer_bytes(Site const& site, std::string_view bytes) {
  return http_core::answer_bytes(options(site), [&site](Request const& req) { return handle(site, req); }, bytes);
}
