/*
 * Joins the compiled-in policy directives into one text and answers two questions by exact
 * comparison: whether an identifier is the testing one, and whether a window may call an
 * operation.
 */
#include "panel_core/app_config.h"

#include <algorithm>

namespace vellum_quills::app_config {

bool is_testing_identifier(std::string_view identifier) { return identifier == TESTING_IDENTIFIER; }

std::string content_security_policy() { return content_security_policy({}); }

std::string content_security_policy(std::span<const ExtraSources> extra) {
    std::string policy;
    for (const CspDirective& directive : CSP_DIRECTIVES) {
        if (!policy.empty()) policy += "; ";
        policy += directive.name;
        if (!directive.sources.empty()) policy += ' ';
        policy += directive.sources;
        for (const ExtraSources& source : extra) {
            // An extra whose directive matches none in CSP_DIRECTIVES is dropped silently; several
            // for one directive are appended in the order given.
            if (source.directive != directive.name) continue;
            policy += ' ';
            policy += source.source;
        }
    }
    return policy;
}

bool page_may_call(std::string_view window_label, std::string_view operation) {
    return window_label == PERMITTED_WINDOW &&
           std::ranges::any_of(PAGE_PERMISSIONS,
                               [&](const PagePermission& permission) { return permission.operation == operation; });
}

}  // namespace vellum_quills::app_config
