// A chain of argument values built with operator| inside one call, so a
// function can take any number of texts without the caller building a list.
#pragma once

#include <vector>

#include <QString>
#include <QStringList>

// Each node points at values owned by the caller's full expression: build and
// pass a chain within one expression, never keep one.
template <class Value>
class UnionProxy
{
public:
    // An empty chain.
    UnionProxy() = default;
    // Implicit, so a single value can be passed where a chain is taken.
    UnionProxy(const Value& first) : first_(&first) {}
    UnionProxy(const Value& first, const Value& last) : first_(&first), last_(&last) {}
    UnionProxy(const UnionProxy& preceding, const Value& last) : preceding_(&preceding), last_(&last) {}

    UnionProxy operator|(const Value& last) const { return UnionProxy(*this, last); }

    // Appends the chain's values in order: the preceding node's (or, at the
    // head, the first value), then the last value.
    template <class Container>
    void addTo(Container& target) const
    {
        if (preceding_)
            preceding_->addTo(target);
        else if (first_)
            appendChainValue(target, *first_);
        if (last_)
            appendChainValue(target, *last_);
    }

private:
    const Value* first_ = nullptr;
    const UnionProxy* preceding_ = nullptr;
    const Value* last_ = nullptr;
};

// A chain of texts, and a chain of such chains (one argument group each).
using TextChain = UnionProxy<QString>;
using TextGroupChain = UnionProxy<TextChain>;
using TextGroups = std::vector<QStringList>;

inline void appendChainValue(QStringList& target, const QString& text)
{
    target.append(text);
}

inline void appendChainValue(TextGroups& target, const TextChain& group)
{
    QStringList texts;
    group.addTo(texts);
    target.push_back(texts);
}
