/*
 * Keeps the list of live menus and publishes the registrar's own address in an atomic pointer. The
 * constructor sets the pointer and the destructor clears it, so existing() can answer without
 * creating the singleton.
 */
#include "toolkit/widgets/functor_menu_registrar.h"

#include <atomic>

#include "esl/esl_debug_group.h"
#include "esl/esl_singleton.h"
#include "toolkit/widgets/functor_menu.h"

ESL_DEBUG_GROUP(fmenu)

namespace functor {

namespace {

// Constant-initialised and trivially destructible, so it can still be read while other static
// objects are being destroyed.
std::atomic<FunctorMenuRegistrar*> liveRegistrar{nullptr};

} // namespace

FunctorMenuRegistrar::FunctorMenuRegistrar()
{
    liveRegistrar.store(this, std::memory_order_release);
}

FunctorMenuRegistrar::~FunctorMenuRegistrar()
{
    // Cleared before the list is reported, so existing() already returns null from here on.
    liveRegistrar.store(nullptr, std::memory_order_release);
    if (menus_.isEmpty())
        return;
    ESL_DEBUG_PRINT(0, "Not all FunctorMenus were deleted\n");
    for (const FunctorMenu* menu : std::as_const(menus_))
        ESL_DEBUG_PRINT(0, "Menu name: %s\n", menu->objectName().toUtf8().constData());
}

FunctorMenuRegistrar* FunctorMenuRegistrar::instance()
{
    return ESL_Singleton<FunctorMenuRegistrar>::instance();
}

FunctorMenuRegistrar* FunctorMenuRegistrar::existing()
{
    return liveRegistrar.load(std::memory_order_acquire);
}

void FunctorMenuRegistrar::add(FunctorMenu* menu)
{
    menus_.append(menu);
}

void FunctorMenuRegistrar::remove(FunctorMenu* menu)
{
    const qsizetype index = menus_.indexOf(menu);
    if (index >= 0)
        menus_.remove(index);
}

} // namespace functor
