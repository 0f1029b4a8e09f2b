#pragma once
// The settings of the four monitor types that have pages of their own, as data:
// what loading reads (a read that fails stops it, except the web page's optional
// credentials) and what saving writes besides "Monitor_Parameter", which the
// settings window writes only when it changed.

#include <QString>
#include <QStringList>

#include "console/settings/record_text.h"
#include "interfaces/user.h"

namespace ospreon::settings {

struct Pop3Settings
{
    QString server;
    QString password;
    QString account;

    [[nodiscard]] bool load(IUser* record);
    void save(IUser* record, RecordFaults& faults) const;
};

struct SmtpSettings
{
    QString from;
    QString to;
    QString server;

    [[nodiscard]] bool load(IUser* record);
    void save(IUser* record, RecordFaults& faults) const;
};

struct DiskSettings
{
    static constexpr int kThresholdLimit = 5;
    static constexpr int kPathLimit = 50;

    QString threshold;
    QString path;

    [[nodiscard]] bool load(IUser* record);
    void save(IUser* record, RecordFaults& faults) const;
};

struct WebSettings
{
    enum Choice
    {
        ByFlagString = 0,
        BySize = 1,
        BySum = 2
    };
    static constexpr int kUrlLimit = 120;
    static constexpr int kCredentialLimit = 20;
    static constexpr int kMaxSum = 2147483647;

    QString url;
    int choice = -1;
    int size = 0;
    QString flag;
    int sum = 0;
    QString user;
    QString password;

    [[nodiscard]] bool load(IUser* record);
    void save(IUser* record, RecordFaults& faults) const;

    // "SIZE:1500", "SUM:12", "STR:Welcome" for the choice and its value.
    QString FlagText() const;
    // The choice and its value from a stored text.
    void ReadFlag(const QString& text);
};

// The thresholds the disk pages offer, in MB.
QStringList ThresholdChoices();

// The sum of every byte of `content`, each from 0 to 255, in 32 bits that wrap.
quint32 ByteSum(const QByteArray& content);

} // namespace ospreon::settings
