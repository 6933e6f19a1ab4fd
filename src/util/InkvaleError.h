#pragma once

#include <QString>

#include <exception>
#include <string>

/// The one failure type of the program. It carries the message text the user
/// sees (for example "This is not a valid file!"); the main window shows it in
/// its common message dialog, `inkvale-tool` prints it on stderr.
class EInkvale : public std::exception {
public:
    explicit EInkvale(QString mMessage) : fMessage(std::move(mMessage)), fUtf8(fMessage.toStdString()) {}

    const QString &Message() const noexcept { return fMessage; }
    const char *what() const noexcept override { return fUtf8.c_str(); }

private:
    QString fMessage;
    std::string fUtf8;
};
