#pragma once

#include <QString>
#include <optional>

namespace korvix {

// Passwords for the command line: never an argument or an environment
// variable, only what the user types or pipes in.
namespace PasswordInput {

// One line of standard input, its line break (and a carriage return before
// it) not part of the password; nullopt with the reason in `why` when the
// input ends before anything was read.
std::optional<QString> fromStandardInput(QString* why);

// Prompts on the controlling terminal and reads what is typed there with
// the echo off (restored on every way out, Ctrl+C included). With
// `confirm` the password is asked twice and must match. nullopt with the
// reason in `why` when there is no terminal or the two differ.
std::optional<QString> fromTerminal(const QString& prompt, bool confirm, QString* why);

}  // namespace PasswordInput
}  // namespace korvix
