// The rules engine: one JavaScriptCore context holding the bundled rules and the board's glue,
// asked through the glue's two calls. Owns the context, the claim's text as a JS string, the
// time limit of a replay and the fresh context after a failure. Never touches HTTP, the
// database or threads: each worker thread keeps an Engine of its own.
#include "engine.h"

#include <JavaScriptCore/JavaScript.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>


// Exported by libjavascriptcoregtk-4.1 but declared only in JavaScriptCore's private header
// (JSContextRefPrivate.h), which the Debian package does not ship: a watchdog on CPU time
// spent in the group's VM since it was entered, asking the callback whether to stop.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void* context);
}

namespace {


// Bytes as node's Buffer.toString('utf8') reads them (each ill-formed sequence's maximal
// subpart becomes U+FFFD), so that the rules parse exactly the text tools/verify would; a NUL
// byte stays in the text.
std::vector<JSChar> utf16_of(std::string_view s) {
  std::vector<JSChar> out;
  out.reserve(s.size());
  auto const* b = reinterpret_cast<unsigned char const*>(s.data());
  std::size_t const n = s.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned c = b[i];
    if (c < 0x80) {
      out.push_back(static_cast<JSChar>(c));
      ++i;
      continue;
    }
    int need = 0;
    unsigned lo = 0x80, hi = 0xBF, cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      cp = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      cp = c & 0x07;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= n || b[j] < lo || b[j] > hi) {
        ok = false;
        break;
      }
      cp = cp << 6 | (b[j] & 0x3F);
      lo = 0x80;
      hi = 0xBF;
    }
    if (!ok) {
      out.push_back(0xFFFD);
      i = j;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<JSChar>(0xD800 | cp >> 10));
      out.push_back(static_cast<JSChar>(0xDC00 | (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<JSChar>(cp));
    }
    i = j;
  }
  return out;
}

struct String {
  JSStringRef ref;
  explicit String(char const* utf8) : ref(JSStringCreateWithUTF8CString(utf8)) {}
  explicit String(std::string_view text) {
    auto const chars = utf16_of(text);
    ref = JSStringCreateWithCharacters(chars.data(), chars.size());
  }
  ~String() { JSStringRelease(ref); }
  String(String const&) = delete;
  String& operator=(String const&) = delete;
};

std::string utf8_of(JSStringRef s) {
  std::string out(JSStringGetMaximumUTF8CStringSize(s), '\0');
  out.resize(JSStringGetUTF8CString(s, out.data(), out.size()) - 1);
  return out;
}

}  // namespace

// The rules modules as one classic script that publishes them as `SV` (rules.js, made by
// tools/bundle at build time); then the board's glue (glue.js), whose value is the object of
// the board's calls. Both compiled in.
extern unsigned char const rules_js[];
extern char const glue_js[];

struct Engine::Impl {
  double limit;
  JSGlobalContextRef ctx = nullptr;
  JSObjectRef check = nullptr;
  JSObjectRef is_daily = nullptr;
  Engine::Rules numbers;
  bool cut_off = false;

  explicit Impl(double seconds) : limit(seconds) { load(); }
  ~Impl() { unload(); }

  static bool stop(JSContextRef, void* self) {
    static_cast<Impl*>(self)->cut_off = true;
    return true;
  }

  std::string text_of(JSValueRef v) {
    JSStringRef s = JSValueToStringCopy(ctx, v, nullptr);
    if (!s) return "(no text)";
    std::string out = utf8_of(s);
    JSStringRelease(s);
    return out;
  }

  // Evaluates one script; its value, or throws naming the script and what it threw.
  JSValueRef evaluate(std::string_view text, char const* name) {
    String source(text);
    String url(name);
    JSValueRef exception = nullptr;
    JSValueRef v = JSEvaluateScript(ctx, source.ref, nullptr, url.ref, 1, &exception);
    if (v) return v;
    std::string const what = std::string("rules: ") + name + ": " + text_of(exception);
    unload();
    throw std::runtime_error(what);
  }

  void load() {
    ctx = JSGlobalContextCreate(nullptr);
    evaluate(reinterpret_cast<char const*>(rules_js), "rules.js");
    JSValueRef calls = evaluate(glue_js, "glue.js");
    JSObjectRef glue = JSValueToObject(ctx, calls, nullptr);
    check = glue ? function(glue, "check") : nullptr;
    is_daily = glue ? function(glue, "isDaily") : nullptr;
    if (!check || !is_daily) {
      unload();
      throw std::runtime_error("rules: the glue gives no check and isDaily");
    }
    JSValueProtect(ctx, check);
    JSValueProtect(ctx, is_daily);
    numbers.levels = whole(get(glue, "levels"));
    numbers.claim_depth = whole(get(glue, "depth"));
    if (numbers.levels <= 0 || numbers.claim_depth <= 0) {
      unload();
      throw std::runtime_error("rules: the glue gives no level count and claim depth");
    }
    // Loading is the bundled scripts' own work; only the calls are timed.
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(ctx), limit, &Impl::stop, this);
  }

  void unload() {
    if (!ctx) return;
    if (check) JSValueUnprotect(ctx, check);
    if (is_daily) JSValueUnprotect(ctx, is_daily);
    check = is_daily = nullptr;
    JSGlobalContextRelease(ctx);
    ctx = nullptr;
  }

  // A replay cut off or thrown mid-step may leave the rules' own state half changed: the
  // next claim gets a context loaded afresh.
  void reload() {
    unload();
    load();
  }

  int whole(JSValueRef v) { return v && JSValueIsNumber(ctx, v) ? static_cast<int>(JSValueToNumber(ctx, v, nullptr)) : 0; }

  JSObjectRef function(JSObjectRef o, char const* name) {
    JSValueRef v = get(o, name);
    JSObjectRef f = v && JSValueIsObject(ctx, v) ? JSValueToObject(ctx, v, nullptr) : nullptr;
    return f && JSObjectIsFunction(ctx, f) ? f : nullptr;
  }

  JSValueRef get(JSObjectRef o, char const* name) {
    String key(name);
    return JSObjectGetProperty(ctx, o, key.ref, nullptr);
  }
  std::string get_text(JSObjectRef o, char const* name) {
    JSValueRef v = get(o, name);
    return JSValueIsString(ctx, v) ? text_of(v) : std::string();
  }
  double get_number(JSObjectRef o, char const* name, double otherwise = 0) {
    JSValueRef v = get(o, name);
    double const d = JSValueIsNumber(ctx, v) ? JSValueToNumber(ctx, v, nullptr) : NAN;
    return std::isfinite(d) ? d : otherwise;
  }
  bool get_bool(JSObjectRef o, char const* name) {
    JSValueRef v = get(o, name);
    return JSValueIsBoolean(ctx, v) && JSValueToBoolean(ctx, v);
  }

  // Calls the glue's `which` with string arguments; null with `failure` set when it threw or was cut off.
  JSValueRef call(JSObjectRef Impl::*which, std::vector<std::string_view> const& args, std::string& failure) {
    // A reload that threw (memory ran out) left no context: the next call tries again.
    if (!ctx) load();
    JSObjectRef const f = this->*which;
    std::vector<JSValueRef> values;
    for (auto a : args) {
      String s(a);
      values.push_back(JSValueMakeString(ctx, s.ref));
    }
    cut_off = false;
    JSValueRef exception = nullptr;
    JSValueRef v = JSObjectCallAsFunction(ctx, f, nullptr, values.size(), values.data(), &exception);
    if (v) return v;
    if (cut_off) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", limit);
      failure = std::string("replay failed: ran past its time limit of ") + seconds + " s";
    } else {
      failure = "replay failed: " + message_of(exception);
    }
    reload();
    return nullptr;
  }

  // An Error's message, as tools/verify prints `e.message`; any other thrown value as text.
  std::string message_of(JSValueRef exception) {
    if (exception && JSValueIsObject(ctx, exception)) {
      JSObjectRef e = JSValueToObject(ctx, exception, nullptr);
      JSValueRef m = e ? get(e, "message") : nullptr;
      if (m && !JSValueIsUndefined(ctx, m)) return text_of(m);
    }
    return exception ? text_of(exception) : "(nothing thrown)";
  }
};

Engine::Engine(double time_limit) : impl_(std::make_unique<Impl>(time_limit)) {}
Engine::~Engine() = default;

Engine::Rules const& Engine::rules() const { return impl_->numbers; }

Verdict Engine::check(std::string_view claim_json) {
  Verdict v;
  JSValueRef got = impl_->call(&Impl::check, {claim_json}, v.message);
  if (!got) return v;
  Impl& e = *impl_;
  JSObjectRef o = JSValueToObject(e.ctx, got, nullptr);
  std::string const kind = e.get_text(o, "kind");
  if (kind == "malformed") {
    v.kind = Verdict::Kind::malformed;
    v.message = e.get_text(o, "message");
    return v;
  }
  v.form = e.get_text(o, "form");
  v.mode = e.get_text(o, "mode");
  v.level = static_cast<int>(e.get_number(o, "level", -1));
  v.river = e.get_text(o, "river");
  v.practice = e.get_bool(o, "practice");
  if (kind == "impossible") {
    v.kind = Verdict::Kind::impossible;
    return v;
  }
  v.kind = Verdict::Kind::game;
  v.won = e.get_bool(o, "won");
  v.score = static_cast<std::int64_t>(e.get_number(o, "score"));
  v.total = static_cast<std::int64_t>(e.get_number(o, "total"));
  v.steps = static_cast<std::int64_t>(e.get_number(o, "steps"));
  v.seconds = e.get_number(o, "seconds");
  return v;
}

bool Engine::is_daily(std::string const& form, std::string const& date) {
  std::string failure;
  JSValueRef got = impl_->call(&Impl::is_daily, {form, date}, failure);
  return got && JSValueIsBoolean(impl_->ctx, got) && JSValueToBoolean(impl_->ctx, got);
}
