/*
 * Routes the message helpers through the single virtual message(), so an implementation has just
 * that one to supply. The file and folder dialogs answer as cancelled unless overridden.
 * ConsolePrompts relies on both: it prints the text and leaves the dialogs alone.
 */
#include "platform/Prompts.h"

#include <cstdio>

namespace platform {

void Prompts::information(const QString& text, const QString& title)
{
    message(text, Icon::Information, Buttons::OK, title, Answer::OK);
}

void Prompts::warning(const QString& text, const QString& title)
{
    message(text, Icon::Warning, Buttons::OK, title, Answer::OK);
}

void Prompts::critical(const QString& text, const QString& title)
{
    message(text, Icon::Critical, Buttons::OK, title, Answer::OK);
}

bool Prompts::askYesNo(const QString& text, const QString& title, Icon icon, Answer defaultAnswer)
{
    // Any answer but Yes counts as no. With ConsolePrompts the default answer decides: a call that
    // leaves it at Yes returns true.
    return message(text, icon, Buttons::YesNo, title, defaultAnswer) == Answer::Yes;
}

QString Prompts::getSaveFileName(const QString&, const QString&, const QString&, const QString&, ExistingFile,
                                 const QString&, const QString&)
{
    return {};
}

QString Prompts::getExistingDirectory(const QString&, const QString&) { return {}; }

QString Prompts::getOpenFileName(const QString&, const QString&, const QString&, const QString&) { return {}; }
Prompts::FileChoice Prompts::getOpenFileNames(const QString&, const QString&, const QString&, const QString&,
                                              int filterIndex, bool)
{
    // No files means cancelled; the index comes back unchanged, so a caller that passed 3 and
    // stores the result keeps 3.
    return {{}, filterIndex};
}

Prompts::FileChoice Prompts::getSaveFileNameIndexed(const QString&, const QString&, const QString&, const QString&,
                                                    int filterIndex, ExistingFile)
{
    return {{}, filterIndex};
}

Answer ConsolePrompts::message(const QString& text, Icon, Buttons, const QString& title,
                               Answer defaultAnswer)
{
    std::fprintf(stderr, "[%s] %s\n", qPrintable(title), qPrintable(text));
    // Nothing waits for input, and the default is returned without being checked against the
    // buttons offered.
    return defaultAnswer;
}

}  // namespace platform
