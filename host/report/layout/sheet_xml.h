#pragma once
#include "host/core/host_global.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringView>

#include <vector>

namespace host {

class ZipPackage;

// One worksheet's XML written row by row into a streamed part of a ZipPackage: text cells inline
// (no table of strings to hold), numbers as exact decimals, dates as the spreadsheet's day
// serials. What goes before the rows (the column widths, the extent, the frozen heading) is
// known only when they are all written: it fills room left at the start of the part.
class HOST_EXPORT SheetXml {
public:
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;
    static constexpr qsizetype kMaxText = 32767; // characters in a cell

    // Begins the part; room for head bytes of what goes before the rows.
    SheetXml(ZipPackage& zip, const QByteArray& part, int columns, qsizetype head);

    int row() const noexcept { return row_; } // the row being written, from 0
    // Moves to the next row; an EReportError when the sheet has no more.
    void nextRow();

    void text(int col, QStringView text, int style);
    // scaled / 10^decimals, written exactly ("-1234.56").
    void number(int col, qint64 scaled, int decimals, int style);
    // A day as a date cell; one the spreadsheet cannot count (before 01/03/1900, after 9999) as
    // its text, as the CSV has it.
    void date(int col, const QDate& day, int style);

    // The widest text of each column so far, in characters, as it is displayed.
    const std::vector<qsizetype>& widest() const noexcept { return widest_; }
    void noteWidth(int col, qsizetype characters);
    // Whether the cells written from now on count for the widths (a title that runs over the
    // columns beside it does not).
    void measure(bool on) noexcept { measuring_ = on; }
    // The last row and column that hold a cell, from 0; -1 when none does.
    int lastRow() const noexcept { return lastRow_; }
    int lastColumn() const noexcept { return lastColumn_; }

    // Ends the rows, writes tail after them (the elements that follow the rows) and head (at most
    // the room) before them, padded, and closes the sheet.
    void end(const QByteArray& head, const QByteArray& tail);

    // A column's letters ("A", "AB").
    static QByteArray columnName(int col);
    // "A1:D9"
    static QByteArray range(int firstRow, int firstCol, int lastRow, int lastCol);
    // Appends text escaped for XML, control characters as the spreadsheet's "_xHHHH_" and cut to
    // kMaxText characters; returns whether it needs xml:space="preserve".
    static bool appendEscaped(QByteArray& to, QStringView text);
    static void appendNumber(QByteArray& to, qint64 scaled, int decimals);
    // Days since 30/12/1899, or -1 when the spreadsheet does not count that day.
    static qint64 serial(const QDate& day);

private:
    void cellStart(int col, int style, const char* type);
    void closeRow();

    ZipPackage& zip_;
    QByteArray head_;
    int row_ = -1;
    bool rowOpen_ = false;
    QByteArray rowNumber_;
    std::vector<QByteArray> names_;
    std::vector<qsizetype> widest_;
    int lastRow_ = -1, lastColumn_ = -1;
    qsizetype room_ = 0;
    bool measuring_ = true;
};

} // namespace host
