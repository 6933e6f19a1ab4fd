#pragma once

#include <QString>

#include <exception>
#include <string>

/// The one failure type of the program. It carries the message text the user
/// sees (for example "This is not a valid file!"); the main window shows it in
/// its common message dialog, `inkvale-tool` prints it on stderr. Details,
/// when given, say which file and why beneath the message (the dialog's
/// details, a second line on stderr), so a fixed message text stays as it is.
class EInkvale : public std::exception {
public:
    explicit EInkvale(QString mMessage, QString mDetails = QString())
        : fMessage(std::move(mMessage)), fDetails(std::move(mDetails)), fUtf8(fMessage.toStdString()) {}

    const QString &Message() const noexcept { return fMessage; }
    const QString &Details() const noexcept { return fDetails; }
    /// The message with the details on the lines beneath it.
    QString FullText() const { return fDetails.isEmpty() ? fMessage : fMessage + u'\n' + fDetails; }
    const char *what() const noexcept override { return fUtf8.c_str(); }

private:
    QString fMessage;
    QString fDetails;
    std::string fUtf8;
};
