// The one-dimensional layout solver: shares a space out among a chain of
// items by their minimums, hints, maximums and stretch factors.
#pragma once

#include <QList>

// One item of a chain: its wishes as inputs, its place as results.
struct YLayoutStruct
{
    int stretch = 0;
    int sizeHint = 0;
    int maximumSize = 0;
    int minimumSize = 0;
    bool expansive = false;
    bool empty = true;
    int spacing = 0;

    bool done = false;

    int pos = 0;
    int size = 0;

    // A stretched item asks for no more than its minimum; the stretch gives it the rest.
    int smartSizeHint() const { return stretch > 0 ? minimumSize : sizeHint; }
    // A negative chain spacer lets every item bring its own spacing.
    int effectiveSpacer(int chainSpacer) const { return chainSpacer >= 0 ? chainSpacer : spacing; }
};

// Sets size and pos of the items start .. start + count - 1 so that they
// share space from pos on. Sizes never go below 0.
void solveChain(QList<YLayoutStruct>& chain, int start, int count, int pos, int space, int spacer);
