#pragma once

#include <QString>

#include <exception>

namespace tervano::app {

// The text of the application's error box: the failure's message, with a "." appended
// when it is not empty and its last character's code lies above that of "." (46).
QString errorBoxText(const QString& message);

// What the error box says for an exception that carries no message of ours (out of memory,
// a library's own English text): the clerk is told what to do, not the exception's words.
QString unexpectedFailureText(const std::exception& failure);

} // namespace tervano::app
