// The splitter's private record, shared by its source files.
#pragma once

#include <memory>
#include <vector>

#include <QPointer>

#include "toolkit/compat/rubber_band_overlay.h"
#include "toolkit/layouts/y_splitter.h"

struct YSplitter::Private
{
    // Widget, handle, widget, ..., widget; each handle's id is its index.
    std::vector<std::unique_ptr<YSplitterLayoutStruct>> list;
    bool opaque = false;
    bool firstShow = true;
    bool childrenCollapsible = true;
    int handleWidth = 0;
    // Made on the first drag without opaque resize; a child like the handles.
    QPointer<compat::RubberBandOverlay> band;
};

// The normal and far (collapsing) range of one handle.
struct YSplitter::Ranges
{
    int farMin = 0;
    int min = 0;
    int max = 0;
    int farMax = 0;
};

// Largest widget size Qt allows.
inline constexpr int kMaximumWidgetSize = 16777215;
