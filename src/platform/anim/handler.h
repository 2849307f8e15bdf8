// A handler bound by scene data: a member function of a component (kept right across
// copies, like any Ref) or a plain function. Calling one never allocates.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "platform/core/game_object.h"

namespace qv {

class Handler {
public:
    Handler() = default;
    explicit Handler(std::function<void()> fn) : fn_(std::move(fn)) {}

    // Method is void (T::*)() or takes one int or bool (`arg`).
    template <auto Method, class T>
    static Handler bind(T& target, int arg = 0) {
        static_assert(std::is_base_of_v<Component, T>);
        Handler h;
        h.target_.reset(&target);
        h.arg_ = arg;
        h.thunk_ = [](Component& c, int a) {
            T& t = static_cast<T&>(c);
            if constexpr (std::is_invocable_v<decltype(Method), T&>) {
                (void)a;
                (t.*Method)();
            } else {
                (t.*Method)(a);
            }
        };
        return h;
    }

    explicit operator bool() const { return thunk_ ? bool(target_) : bool(fn_); }
    // A member handler whose component is gone does nothing.
    void operator()() const {
        if (thunk_) {
            if (Component* c = target_.get()) thunk_(*c, arg_);
        } else if (fn_) {
            fn_();
        }
    }
    void visit_refs(RefVisitor& v) { v(target_); }

private:
    Ref<Component> target_;
    void (*thunk_)(Component&, int) = nullptr;
    int arg_ = 0;
    std::function<void()> fn_;
};

// "a/b/c" from the root into `buf`, cut to fit; for trace lines, without the heap.
std::string_view object_path(const GameObject& obj, char* buf, size_t cap);

}  // namespace qv
