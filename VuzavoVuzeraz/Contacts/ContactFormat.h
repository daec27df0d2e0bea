#pragma once

#include "DaziruContacts/ContactSnapshot.h"

#include <QLocale>
#include <QString>

#include <string>

namespace vuzavo {

// The formatting of contact values on the Contacts screens.
class ContactFormat {
public:
    // Day and month in the locale's long form, with the year when the date has one ("July 1,
    // 1990", "1. Juli 1990"; "February 29", "29. Februar"). A date without a year is formed in
    // 2000, a leap year, so 29 February still is one. Unset month or day count as January and
    // the first; components that make no calendar date (month 13, 30 February) give "".
    static QString date(const daziru::contacts::ContactDate& date, const QLocale& locale = QLocale());
    // A phone number as shown: without the "tel:" of a URI, and isolated left to right, so that
    // its digit groups (of any script) and its "+" are drawn in their order, also beside or
    // inside right-to-left text.
    static QString phone(const std::string& value);
};

} // namespace vuzavo
