// How much one turn of the event loop may do before it gives the window back:
// so many characters, or so many milliseconds, whichever runs out first.
#pragma once

#include <functional>

#include <QtGlobal>

class TurnBudget
{
public:
    // Monotonic milliseconds; replaceable so that tests control time.
    using Clock = std::function<qint64()>;

    TurnBudget(qsizetype characters, qint64 milliseconds);

    // A new turn: the whole budget is there again.
    void start();
    void spend(qsizetype characters);
    // True once the turn has used its characters or its time.
    bool spent() const;

    void setClock(Clock clock);

private:
    qsizetype _characters;
    qint64 _milliseconds;
    qsizetype _charactersSpent = 0;
    qint64 _started = 0;
    Clock _clock;
};
