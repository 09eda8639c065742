#include "support/app/y_exception.h"

// The message is shared with the caller's text, not copied.
YException::YException(const QString& message) : message_(message) {}
