/*
 * Checks QBBoundedStack. It keeps only the newest items up to its maximum and pops them newest
 * first. pop gives std::nullopt once it is empty. clear leaves it empty but still usable.
 * description lists the items bottom first inside angle brackets, separated by ",\n", using an
 * item's own description() where it has one and "(null)" for a null pointer.
 */
#include "common/QBKit/undo/QBBoundedStack.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(QBBoundedStackTest, KeepsTheNewestItemsUpToItsMaximum)
{
    struct Case {
        size_t maximum;
        std::vector<std::string> pushed;
        std::vector<std::string> popped;  // in the order pop gives them, until empty
    };
    // With maximum 2, pushing a, b and c drops a, so pops give c and then b. A maximum larger than
    // the pushes keeps all of them, and no pushes give nothing at all.
    const Case cases[] = {
        {2, {"a", "b", "c"}, {"c", "b"}},
        {3, {"a", "b"}, {"b", "a"}},
        {1, {"a", "b", "c"}, {"c"}},
        {4, {}, {}},
    };
    for (const auto& c : cases) {
        QBBoundedStack<std::string> stack(c.maximum);
        for (const auto& item : c.pushed)
            stack.push(item);
        EXPECT_EQ(stack.count(), c.popped.size()) << c.maximum;
        for (const auto& expected : c.popped)
            EXPECT_EQ(stack.pop(), expected) << c.maximum;
        EXPECT_EQ(stack.pop(), std::nullopt) << c.maximum;
        EXPECT_EQ(stack.count(), 0u);
    }
}

TEST(QBBoundedStackTest, ClearEmptiesIt)
{
    QBBoundedStack<int> stack(3);
    stack.push(1);
    stack.push(2);
    stack.clear();
    EXPECT_EQ(stack.count(), 0u);
    EXPECT_EQ(stack.pop(), std::nullopt);
    stack.push(3);
    EXPECT_EQ(stack.pop(), 3);
}

struct Described {
    std::string text;
    std::string description() const { return "D(" + text + ")"; }
};

TEST(QBBoundedStackTest, DescribesItsItemsBottomFirst)
{
    QBBoundedStack<std::string> strings(2);
    EXPECT_EQ(strings.description(), "<>");
    strings.push("a");
    strings.push("b");
    EXPECT_EQ(strings.description(), "<a,\nb>");
    strings.push("c");
    // Pushing c into a stack of two drops the bottom item a, so the description shifts to b and c.
    EXPECT_EQ(strings.description(), "<b,\nc>");

    QBBoundedStack<Described> values(3);
    values.push({"x"});
    values.push({"y"});
    EXPECT_EQ(values.description(), "<D(x),\nD(y)>");

    QBBoundedStack<std::shared_ptr<Described>> pointers(3);
    pointers.push(std::make_shared<Described>(Described {"p"}));
    pointers.push(nullptr);
    EXPECT_EQ(pointers.description(), "<D(p),\n(null)>");
}

}  // namespace
