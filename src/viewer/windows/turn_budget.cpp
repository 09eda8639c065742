/*
 * Measures one turn's work against two limits: start() resets both counts, the caller reports
 * characters through spend() and asks spent() whether to stop.
 */
#include "viewer/windows/turn_budget.h"

#include <QElapsedTimer>
#include <utility>

TurnBudget::TurnBudget(qsizetype characters, qint64 milliseconds)
    : _characters(characters), _milliseconds(milliseconds), _clock([] {
          QElapsedTimer now;
          now.start();
          return now.msecsSinceReference();
      })
{}

void TurnBudget::start()
{
    _charactersSpent = 0;
    _started = _clock();
}

void TurnBudget::spend(qsizetype characters)
{
    _charactersSpent += characters;
}

bool TurnBudget::spent() const
{
    // Reaching a limit is enough: with a budget of 1000 characters, exactly 1000 end the turn.
    return _charactersSpent >= _characters || _clock() - _started >= _milliseconds;
}

// Call start() afterwards, since _started still holds a reading of the old clock.
void TurnBudget::setClock(Clock clock)
{
    _clock = std::move(clock);
}
