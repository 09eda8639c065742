/*
 * Helpers for working with existing widgets. The visibility functions work on one widget or on an
 * object's direct children. The link search goes from text blocks to pixels: the document narrows
 * down the blocks, then the edit's own hit test finds the spot.
 */
#include "support/widgets/widget_tools.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <algorithm>

namespace {

// The grid on which findAnchorPoint looks for the link.
const int anchor_search_step = 2;
const int anchor_point_drop = 2;

bool blockLinksTo(const QTextBlock& block, const QString& target)
{
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
    {
        // A block is a run of fragments with one format each, so a link covering only part of a
        // paragraph is still found.
        const QTextCharFormat format = fragment.fragment().charFormat();
        if (format.isAnchor() && format.anchorHref() == target)
            return true;
    }
    return false;
}

} // namespace

void setShown(QWidget* widget, bool shown)
{
    if (widget)
        widget->setVisible(shown);
}

bool hasVisibleChildWidgets(const QObject* object)
{
    for (const QObject* child : object->children())
    {
        // Asks isHidden() rather than isVisible(), so a child not hidden itself counts even while
        // its parent is not shown yet.
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && !widget->isHidden())
            return true;
    }
    return false;
}

QPoint findAnchorPoint(QTextEdit* edit, const QString& target)
{
    QTextDocument* document = edit->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    // Block rectangles are in document coordinates, anchorAt takes viewport ones.
    const QPoint scrolled(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    {
        if (!blockLinksTo(block, target))
            continue;
        const QRect area = layout->blockBoundingRect(block).toAlignedRect().translated(-scrolled);
        // The drop is one average line: in a three-line block 60 pixels high, a hit at y = 20
        // returns y = 20 + 20 + 2 = 42. The minimum of 1 keeps the division valid.
        const int lines = std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        for (int y = area.top(); y <= area.bottom(); y += anchor_search_step)
            for (int x = area.left(); x <= area.right(); x += anchor_search_step)
                if (edit->anchorAt(QPoint(x, y)) == target)
                    return QPoint(x, y + area.height() / lines + anchor_point_drop);
    }
    return QPoint(0, 0);
}
