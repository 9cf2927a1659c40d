#pragma once

namespace vellum_quills {

// Builds one visitor from several lambdas, so std::visit refuses to compile when a case is missing.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace vellum_quills
