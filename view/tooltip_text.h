#pragma once

#include <QString>

// A tooltip that shows `text` as plain text, line ends included. Qt reads a
// tooltip as rich text when it looks like markup, and a name such as
// "<table width=30000>…" would then be laid out as a table: such text is
// escaped into rich text that shows it as written, its lines broken only
// where the text breaks them, as Qt shows plain text. Text that Qt reads as
// plain anyway comes back as it is.
QString plainToolTip(const QString &text);
