// The launcher's file handler over a carried tree (game_tree.h): paths decoded and
// cleaned, redirects to the canonical form, folders listed or their index, one byte
// range, the content type by name; and the plain answers and policy headers every
// server of the project gives. It never knows a store, a token or a socket.
#include "files.h"

#include <algorithm>
#include <utility>
#include <vector>

Reply error_reply(int status, std::string const& text) {
  Reply r;
  r.status = status;
  r.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  r.body = text + "\n";
  return r;
}

void add_policy(Reply& r) {
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("X-Frame-Options", "DENY");
  r.headers.emplace_back("Referrer-Policy", "no-referrer");
}

namespace {

Reply not_found() { return error_reply(404, "404 page not found"); }

Reply redirect(std::string location) {
  Reply r;
  r.status = 301;
  r.headers = {{"Location", std::move(location)}};
  return r;
}

// ---------------------------------------------------------------- paths

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A rooted path with "." and ".." segments and doubled slashes resolved.
std::string clean(std::string_view p) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= p.size()) {
    auto end = p.find('/', start);
    if (end == std::string_view::npos) end = p.size();
    auto const part = p.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (auto const part : parts) out.append("/").append(part);
  return out.empty() ? "/" : out;
}

// As `clean`, keeping a trailing slash: the form the router redirects to.
std::string clean_keeping_slash(std::string_view p) {
  auto out = clean(p);
  if (p.size() > 1 && p.back() == '/' && out != "/") out += '/';
  return out;
}

std::string escape(std::string_view text, std::string_view keep) {
  static char const digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool const plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-._~").find(c) != std::string_view::npos ||
                       keep.find(c) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::string escape_path(std::string_view p) { return escape(p, "/$&+,:;=@"); }

std::string escape_html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string base_name(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  auto const slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

// ---------------------------------------------------------------- files

std::string content_type(std::string_view name) {
  static std::pair<char const*, char const*> const types[] = {
      {".html", "text/html; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".png", "image/png"},
      {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".txt", "text/plain; charset=utf-8"}, {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"}, {".webp", "image/webp"}, {".wasm", "application/wasm"},
  };
  auto const dot = name.rfind('.');
  auto const ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  for (auto const& [e, type] : types)
    if (ext == e) return type;
  return "application/octet-stream";
}

bool parse_number(std::string_view s, std::size_t& out) {
  if (s.empty() || s.size() > 18) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

// One file's bytes, whole or the one range asked for.
Reply file_reply(std::string_view name, std::string_view bytes, std::string_view range) {
  Reply r;
  r.headers = {{"Accept-Ranges", "bytes"}, {"Content-Type", content_type(name)}};
  auto const size = bytes.size();
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  range = trim(range);
  // Several ranges at once are answered with the whole file, which HTTP allows.
  if (range.empty() || range.find(',') != std::string_view::npos) {
    r.body = std::string(bytes);
    return r;
  }
  auto unsatisfiable = [&] {
    auto e = error_reply(416, "invalid range");
    e.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return e;
  };
  if (range.substr(0, 6) != "bytes=") return unsatisfiable();
  auto spec = trim(range.substr(6));
  auto const dash = spec.find('-');
  if (dash == std::string_view::npos) return unsatisfiable();
  auto const first = trim(spec.substr(0, dash)), second = trim(spec.substr(dash + 1));
  std::size_t from = 0, to = 0;
  if (first.empty()) {  // the last n bytes
    std::size_t n = 0;
    if (!parse_number(second, n) || n == 0 || size == 0) return unsatisfiable();
    from = n >= size ? 0 : size - n;
    to = size - 1;
  } else {
    if (!parse_number(first, from) || from >= size) return unsatisfiable();
    if (second.empty()) {
      to = size - 1;
    } else {
      if (!parse_number(second, to) || to < from) return unsatisfiable();
      to = std::min(to, size - 1);
    }
  }
  r.status = 206;
  r.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(to) +
                                              "/" + std::to_string(size));
  r.body = std::string(bytes.substr(from, to - from + 1));
  return r;
}

Reply listing(GameTree const& files, std::string_view folder) {
  Reply r;
  r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  r.body = "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  for (auto const& name : files.list(folder))
    r.body += "<a href=\"" + escape_path(name) + "\">" + escape_html(name) + "</a>\n";
  r.body += "</pre>\n";
  return r;
}

// The static file handler: `url` is the path below the page prefix, with a leading '/'.
Reply serve_file(GameTree const& files, Request const& req, std::string const& url, std::string_view query) {
  std::string const q = query.empty() ? "" : "?" + std::string(query);
  if (url.size() >= 11 && url.compare(url.size() - 11, 11, "/index.html") == 0) return redirect("./" + q);
  auto const name = clean(url).substr(1);
  auto const entry = files.find(name);
  switch (entry.kind) {
    case GameTree::Kind::none:
      return not_found();
    case GameTree::Kind::folder: {
      if (url.back() != '/') return redirect(escape_path(base_name(url)) + "/" + q);
      auto const index = files.find(name.empty() ? "index.html" : name + "/index.html");
      if (index.kind == GameTree::Kind::file) return file_reply("index.html", index.bytes, req.range);
      return listing(files, name);
    }
    case GameTree::Kind::file:
      if (url.back() == '/') return redirect("../" + escape_path(base_name(url)) + q);
      return file_reply(name, entry.bytes, req.range);
  }
  return not_found();
}

}  // namespace

Reply route_files(GameTree const& files, std::string_view prefix, Request const& req, std::string const& path,
                  std::string_view raw, std::string_view query) {
  std::string const q = query.empty() ? "" : "?" + std::string(query);
  auto const cleaned = clean_keeping_slash(path);
  if (cleaned != path) return redirect(escape_path(cleaned) + q);
  if (path == prefix.substr(0, prefix.size() - 1)) return redirect(std::string(prefix) + q);
  if (path.compare(0, prefix.size(), prefix) != 0 || raw.substr(0, prefix.size()) != prefix)
    return not_found();
  return serve_file(files, req, "/" + path.substr(prefix.size()), query);
}


bool percent_decode(std::string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    int const hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

