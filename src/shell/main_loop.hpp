#pragma once
// What runs on the main thread: the GTK loop in the program, a queue in the tests.

#include <functional>

namespace kelvodrim::shell {

class MainLoop {
public:
    virtual ~MainLoop() = default;
    virtual void post(std::function<void()> task) = 0;  // callable from any thread
    virtual bool on_main_thread() const noexcept = 0;
    virtual void quit(int code) = 0;
};

}  // namespace kelvodrim::shell
