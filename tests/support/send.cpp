// Apart from answer.cpp, so that tests of the shell alone link no command code.
#include "commands/dispatch.hpp"
#include "support/answer.hpp"

namespace kelvodrim::testing {

std::future<Answer> send(std::shared_ptr<shell::StateMap> state, const std::string& command,
                         shell::Payload payload) {
    // The promise is shared so that the reply's callback, which may run on a runtime worker after
    // send has returned, still holds it.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    shell::Invoke invoke{command, std::move(payload),
                         shell::Reply([promise](shell::Outcome outcome, std::string text) {
                             // calls is set to 1 because this callback fulfils the promise on the
                             // reply's single answer.
                             promise->set_value({outcome, std::move(text), 1});
                         }),
                         "main", std::move(state)};
    // A false result means no handler took the name. The reply then rejects with the shell's own
    // text, such as "Command foo not found" for the name foo.
    if (!commands::dispatch_command(std::move(invoke))) {
        invoke.reply.reject_text("Command " + command + " not found");
    }
    return future;
}

}  // namespace kelvodrim::testing
