#include "shell/bridge.hpp"

#include <cstdint>

#include "base/random.hpp"
#include "shell/text.hpp"

namespace kelvodrim::shell {

namespace {

// The script does nothing off the origin or when the bridge already exists, and the two globals it
// defines cannot be reassigned. Callbacks get increasing ids; a once callback is removed before it
// runs, and an unknown id returns false. invoke sets the key header after copying the caller's
// headers, so those cannot replace it, and any status other than 200 rejects with the parsed body.
constexpr std::string_view kBridge = R"JS((function () {
  if (window.location.origin !== "@ORIGIN@" || window.__KELVODRIM_SHELL__) return;
  var key = "@KEY@";
  var appDataDir = @DATA_DIR@;
  var callbacks = new Map();
  var nextCallback = 1;
  function transformCallback(fn, once) {
    var id = nextCallback++;
    callbacks.set(id, { fn: fn, once: once === true });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function runCallback(id, argument) {
    var entry = callbacks.get(id);
    if (!entry) return false;
    if (entry.once) callbacks.delete(id);
    entry.fn(argument);
    return true;
  }
  function invoke(cmd, args, options) {
    if (args === undefined) args = {};
    var bytes = args instanceof Uint8Array || args instanceof ArrayBuffer;
    var headers = { "Content-Type": bytes ? "application/octet-stream" : "application/json" };
    if (options && options.headers) {
      Object.keys(options.headers).forEach(function (name) { headers[name] = options.headers[name]; });
    }
    headers["Kelvodrim-Invoke-Key"] = key;
    return fetch("ipc://localhost/" + encodeURIComponent(cmd), {
      method: "POST",
      headers: headers,
      body: bytes ? args : JSON.stringify(args),
    }).then(function (response) {
      return response.text().then(function (text) {
        var value = text.length ? JSON.parse(text) : null;
        if (response.status === 200) return value;
        throw value;
      });
    });
  }
  Object.defineProperty(window, "__KELVODRIM_SHELL__", {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: unregisterCallback,
      appDataDir: appDataDir,
    }),
  });
  Object.defineProperty(window, "__KELVODRIM_CALLBACK__", { value: runCallback });
@PLUGINS@
})();
)JS";

int hex_value(char c) {
    // Any other character gives -1, which ipc_command treats as a broken escape.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void replace(std::string& text, std::string_view mark, std::string_view with) {
    // Only the first occurrence is replaced; the template holds each mark once.
    auto at = text.find(mark);
    if (at != std::string::npos) text.replace(at, mark.size(), with);
}

}  // namespace

bool is_page_address(std::string_view uri) {
    return uri.starts_with(kPageOrigin) && uri.substr(kPageOrigin.size()).starts_with('/');
}

std::string bridge_script(std::string_view invoke_key, std::string_view plugin_scripts,
                          const std::optional<std::string>& app_data_dir) {
    std::string script(kBridge);
    replace(script, "@ORIGIN@", kPageOrigin);
    replace(script, "@KEY@", invoke_key);
    replace(script, "@PLUGINS@", plugin_scripts);
    // Last, so that no mark inside the path is taken for one of ours.
    replace(script, "@DATA_DIR@", app_data_dir ? json_string(*app_data_dir) : "null");
    return script;
}

std::string callback_script(std::uint32_t callback_id, std::string_view json_argument) {
    // The && makes the script do nothing on a page where the bridge never ran.
    return "window.__KELVODRIM_CALLBACK__ && window.__KELVODRIM_CALLBACK__(" +
           std::to_string(callback_id) + ", " + std::string(json_argument) + ");";
}

std::string make_invoke_key() {
    std::uint8_t bytes[32];
    fill_random(bytes);
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    for (std::uint8_t b : bytes) {
        // Two lowercase hex digits per byte, high nibble first, giving 64 characters; byte 0xa3
        // becomes "a3".
        key += digits[b >> 4];
        key += digits[b & 15];
    }
    return key;
}

std::optional<std::string> ipc_command(std::string_view uri) {
    constexpr std::string_view prefix = "ipc://localhost/";
    if (!uri.starts_with(prefix)) return std::nullopt;
    auto encoded = uri.substr(prefix.size());
    if (auto end = encoded.find_first_of("?#"); end != std::string_view::npos)
        encoded = encoded.substr(0, end);
    std::string name;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%') {
            // A percent sign needs two characters after it; "ab%4" is refused.
            if (i + 2 >= encoded.size()) return std::nullopt;
            const int hi = hex_value(encoded[i + 1]);
            const int lo = hex_value(encoded[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // Example: "%20" gives hi 2 and lo 0, the byte 32, a space; decoded bytes are not
            // checked further, so the name may hold any byte.
            name += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            name += encoded[i];
        }
    }
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace kelvodrim::shell
