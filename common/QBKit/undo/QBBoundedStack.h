#pragma once
// A stack with a maximum size: pushing onto a full stack first drops the
// bottom item, so a short history (the last few mesh states of a tool, the
// last few usage records) never grows without bound.
//
// No lock: every user keeps its stack on one thread.
#include <cstddef>
#include <deque>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

// The text of one item in a stack's description: its own description() when
// it has one (also through a pointer, "(null)" for a null one), otherwise
// what operator<< writes.
template <typename T>
std::string QBBoundedStackItemDescription(const T& item)
{
    if constexpr (requires { { item.description() } -> std::convertible_to<std::string>; }) {
        return item.description();
    } else if constexpr (requires { { item->description() } -> std::convertible_to<std::string>; }) {
        return item ? std::string(item->description()) : std::string("(null)");
    } else {
        static_assert(requires(std::ostream& out) { out << item; },
            "items of a QBBoundedStack need description() or operator<<");
        std::ostringstream text;
        text << item;
        return text.str();
    }
}

template <typename T>
class QBBoundedStack {
public:
    explicit QBBoundedStack(size_t maximumSize) : maximumSize_(maximumSize) {}

    size_t maximumSize() const { return maximumSize_; }
    // Bottom first.
    const std::deque<T>& contents() const { return contents_; }
    size_t count() const { return contents_.size(); }

    // Drops the bottom item when the stack is already full. The new item is
    // always kept, so a stack of maximum size 0 holds the last item pushed.
    void push(T item)
    {
        if (contents_.size() >= maximumSize_ && !contents_.empty())
            contents_.pop_front();
        contents_.push_back(std::move(item));
    }

    // The top item, removed; nothing when the stack is empty.
    std::optional<T> pop()
    {
        if (contents_.empty())
            return std::nullopt;
        std::optional<T> top(std::move(contents_.back()));
        contents_.pop_back();
        return top;
    }

    void clear() { contents_.clear(); }

    // "<" + the items' descriptions, bottom first, joined by ",\n" + ">".
    std::string description() const
    {
        std::string text = "<";
        for (size_t i = 0; i < contents_.size(); ++i) {
            if (i > 0)
                text += ",\n";
            text += QBBoundedStackItemDescription(contents_[i]);
        }
        return text + ">";
    }

private:
    std::deque<T> contents_;
    size_t maximumSize_;
};
