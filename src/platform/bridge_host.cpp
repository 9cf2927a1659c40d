#include "platform/bridge_host.h"

#include <variant>

#include "common/result.h"
#include "panel_core/command_texts.h"
#include "panel_core/bridge_admission.h"
#include "platform/page_operations.h"

namespace vellum_quills::platform {

BridgeHost::BridgeHost(Dispatcher& dispatcher, MainWindow& window, UpdaterService& updater)
    : dispatcher_(dispatcher), window_(window), updater_(updater) {}

void BridgeHost::handle(Sender sender, std::string_view page_uri, std::string_view message, Reply reply) {
    // The host has one window, "main": its content manager is the only one with our handlers.
    Admission admission = admit("main", sender, page_uri, message);
    std::visit(Overloaded{
                   [&](ProgramCall& call) {
                       auto answer = reply;  // `dispatch` drops `reply` when it does not know the command
                       if (!dispatcher_.dispatch(call.command, call.args, std::move(reply))) {
                           answer(fail(command_texts::not_found(call.command)));
                       }
                   },
                   [&](PageCall& call) { run_page_operation(window_, updater_, call, std::move(reply)); },
                   [&](Refusal& refusal) { reply(fail(std::move(refusal.text))); },
               },
               admission);
}

}  // namespace vellum_quills::platform
