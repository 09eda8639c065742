// The process-wide list of live functor menus, so that all of them can be
// closed at once and those left alive at exit are reported.
#pragma once

#include <QVector>

namespace functor {

class FunctorMenu;

class FunctorMenuRegistrar
{
public:
    FunctorMenuRegistrar();
    // Logs the menus still registered; it does not delete them.
    ~FunctorMenuRegistrar();
    FunctorMenuRegistrar(const FunctorMenuRegistrar&) = delete;
    FunctorMenuRegistrar& operator=(const FunctorMenuRegistrar&) = delete;

    // The process-wide registrar, made on first use.
    static FunctorMenuRegistrar* instance();
    // The registrar if it is alive, without making one: menus that outlive
    // it at exit must not bring it back.
    static FunctorMenuRegistrar* existing();

    void add(FunctorMenu* menu);
    // Removes the first entry equal to menu.
    void remove(FunctorMenu* menu);
    const QVector<FunctorMenu*>& menus() const { return menus_; }

private:
    QVector<FunctorMenu*> menus_;
};

} // namespace functor
