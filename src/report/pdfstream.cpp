/*
 * Writes a PDF by hand, object by object, straight to a save file. The constructor writes the
 * header and the fixed objects, each added page appends its compressed drawing and its page
 * object, and finishing adds the page tree, the offset table and the trailer before the file takes
 * its name. The shared state records where each object starts, since the closing table needs those
 * positions. Finishing must come once and last; a failed write stops further output and is thrown
 * at the end of the step that met it.
 */
#include "report/pdfstream.h"

#include "common/failure.h"
#include "report/pagegeometry.h"
#include "report/textplacement.h"
#include "report/winansi.h"

#include <QSaveFile>
#include <QTimeZone>

#include <cstdlib>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace tervano::report {

namespace {

// Objects 1 to 5 are fixed; each page adds its content and itself.
constexpr int kCatalog = 1;
// These numbers also stand as plain text in the dictionaries and the trailer ("/Pages 2 0 R", "/F1
// 3 0 R", "/Root 1 0 R"), so both have to change together.
constexpr int kPages = 2;
constexpr int kRegular = 3;
constexpr int kBold = 4;
constexpr int kInfo = 5;
constexpr int kFirstPageObject = 6;

// A number as the export's library writes it: the single-precision value cut (not rounded)
// to five decimals, trailing zeros dropped, so that a page here draws exactly as exported.
QByteArray num(double value)
{
    float v = float(value);
    QByteArray text;
    if (v < 0) {
        text += '-';
        v = -v;
    }
    // The small addition lifts a value just under a whole number: 2.999998 gives whole 3 and
    // fraction 0, written "3".
    const qint32 whole = qint32(v + 0.000005);
    const qint32 fraction = qint32(float(v - float(whole) + 0.000005) * 100000.0f) % 100000;
    text += QByteArray::number(whole);
    // Padding keeps the leading zeros of the fraction: 3.05 has fraction 5000, padded to "05000"
    // and trimmed to "05". Unpadded it would read as 3.5.
    QByteArray decimals = QByteArray::number(fraction).rightJustified(5, '0');
    while (decimals.endsWith('0'))
        decimals.chop(1);
    return decimals.isEmpty() ? text : text + '.' + decimals;
}

QByteArray pdfString(const QByteArray& bytes)
{
    QByteArray out = "(";
    for (const char c : bytes) {
        // A bare parenthesis could end the string early or leave it open, and a backslash would
        // swallow the next character.
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + ')';
}

QByteArray pdfDate(const QDateTime& when)
{
    // The offset is written as sign, hours and minutes, so -180 minutes ends the date with
    // -03'00'.
    const int offsetMinutes = when.offsetFromUtc() / 60;
    QByteArray text = "D:" + when.toString(u"yyyyMMddHHmmss"_s).toLatin1();
    text += offsetMinutes == 0 ? 'Z' : (offsetMinutes > 0 ? '+' : '-');
    return text + QByteArray::number(std::abs(offsetMinutes) / 60).rightJustified(2, '0') + '\'' +
           QByteArray::number(std::abs(offsetMinutes) % 60).rightJustified(2, '0') + '\'';
}

// The page's drawing, as the export draws it. The font first used in the document is /F1.
QByteArray contentOf(const LaidOutPage& laidOut, int totalPages, bool boldIsF1)
{
    const QSizeF paper = paperSizeMm(laidOut.setup);
    const double paperHeightPt = paper.height() * kPointsPerMm;
    const QPointF origin = printableOriginUnits(laidOut.setup);
    auto x = [&](double units) { return pointsFromUnits(origin.x() + units); };
    auto y = [&](double units) { return paperHeightPt - pointsFromUnits(origin.y() + units); };

    QByteArray ops;
    ops += "0 0 0 RG\n0 J\n";
    for (const PageRule& rule : laidOut.rules) {
        ops += num(pointsFromUnits(rule.width)) + " w\n";
        ops += num(x(rule.from.x())) + ' ' + num(y(rule.from.y())) + " m\n";
        ops += num(x(rule.to.x())) + ' ' + num(y(rule.to.y())) + " l\nS\n";
    }
    ops += "0 0 0 rg\n";
    for (const PageText& line : laidOut.texts) {
        const PlacedText placed = placeText(line, totalPages);
        // The clip is set between q and Q so that it ends with this text; "W n" applies the
        // rectangle as a clip without painting it.
        ops += "q\n" + num(x(line.clip.left())) + ' ' + num(y(line.clip.bottom())) + ' ' +
               num(pointsFromUnits(line.clip.width())) + ' ' + num(pointsFromUnits(line.clip.height())) +
               " re\nW\nn\nBT\n";
        // /F1 is whichever weight came first, so the name depends on boldIsF1 and must match the
        // font dictionary addPage writes for the page.
        ops += (line.font.bold == boldIsF1 ? "/F1 " : "/F2 ") + num(pointsFromUnits(line.font.emHeight)) +
               " Tf\n";
        ops += num(x(placed.x)) + ' ' + num(y(placed.baseline)) + " Td\n";
        ops += pdfString(toWinAnsi(placed.text)) + " Tj\nET\nQ\n";
    }
    return ops;
}

} // namespace

struct StreamedPdf::State
{
    QString path;
    QSaveFile file;
    std::vector<qint64> offsets{0}; // object n at offsets[n]; 0 is the free list's head
    int pageCount = 0;
    bool failed = false;
    std::optional<bool> boldIsF1; // known from the first text written

    void write(const QByteArray& bytes)
    {
        // After the first failure nothing more is written; the flag stays set until the caller
        // turns it into an exception.
        if (!failed && file.write(bytes) != bytes.size())
            failed = true;
    }
    void object(int number, const QByteArray& body)
    {
        // Objects may arrive out of number order: the page tree, object 2, comes last, and its
        // slot holds 0 until then.
        if (int(offsets.size()) <= number)
            offsets.resize(number + 1, 0);
        // Must be read before the write, as the table needs the position where the object begins.
        offsets[number] = file.pos();
        write(QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n");
    }
    // Pages count from 0 and take two numbers each, content first: page 2 has its content in
    // object 10 and itself in object 11.
    int pageObject(int page) const { return kFirstPageObject + 2 * page + 1; }
    [[noreturn]] void fail()
    {
        file.cancelWriting();
        throw common::Failure(u"Cannot create file "_s + path);
    }
};

StreamedPdf::StreamedPdf(const QString& path, const QDateTime& now) : d(std::make_unique<State>())
{
    d->path = path;
    d->file.setFileName(path);
    if (!d->file.open(QIODevice::WriteOnly))
        throw common::Failure(u"Cannot create file "_s + path);
    // The bytes above 127 in the second line are the customary sign that the file is binary.
    d->write("%PDF-1.3\n%\xB7\xBE\xAD\xAA\n");
    d->object(kCatalog, "<< /Type /Catalog /Pages 2 0 R >>");
    d->object(kRegular, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    d->object(kBold,
              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    const QByteArray date = pdfString(pdfDate(now));
    d->object(kInfo,
              "<< /Producer (Tervano sheet engine) /Author (FastReport) /Subject (FastReport PDF export) "
              "/Creator () /Title () /CreationDate " +
                  date + " /ModDate " + date + " >>");
    if (d->failed)
        d->fail();
}

StreamedPdf::~StreamedPdf() = default;

void StreamedPdf::addPage(const LaidOutPage& page, int totalPages)
{
    // zlib's stream, as FlateDecode reads it: qCompress's without its 4-byte length.
    if (!d->boldIsF1 && !page.texts.empty())
        d->boldIsF1 = page.texts.front().font.bold;
    // A page before any text falls back to regular as /F1 without fixing the choice; later pages
    // may differ because each carries its own font dictionary.
    const bool boldIsF1 = d->boldIsF1.value_or(false);
    const QByteArray content = qCompress(contentOf(page, totalPages, boldIsF1), 6).mid(4);
    const int contentObject = kFirstPageObject + 2 * d->pageCount;
    // Length counts the compressed bytes alone, without the line break before "endstream".
    d->object(contentObject, "<< /Length " + QByteArray::number(content.size()) +
                                 " /Filter /FlateDecode >>\nstream\n" + content + "\nendstream");
    const QSizeF paper = paperSizeMm(page.setup);
    d->object(d->pageObject(d->pageCount),
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(paper.width() * kPointsPerMm) + ' ' +
                  num(paper.height() * kPointsPerMm) + "] /Contents " + QByteArray::number(contentObject) +
                  " 0 R /Resources << /ProcSet [/PDF /Text /ImageB /ImageC /ImageI] /Font << " +
                  (boldIsF1 ? "/F1 4 0 R /F2 3 0 R" : "/F1 3 0 R /F2 4 0 R") + " >> >> >>");
    // Raised only after both objects are written, since their numbers are worked out from the
    // count.
    ++d->pageCount;
    if (d->failed)
        d->fail();
}

void StreamedPdf::finish()
{
    QByteArray kids;
    for (int page = 0; page < d->pageCount; ++page)
        kids += QByteArray::number(d->pageObject(page)) + " 0 R ";
    // The page tree can be written only now, when all page numbers are known; the catalog and the
    // pages have pointed to object 2 from the start.
    d->object(kPages,
              "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(d->pageCount) + " >>");
    // Taken after the last object and before the table is written, because startxref must give the
    // position of the word "xref".
    const qint64 xref = d->file.pos();
    QByteArray table = "xref\n0 " + QByteArray::number(d->offsets.size()) + "\n0000000000 65535 f\r\n";
    // Entries must be exactly 20 bytes, line end included, as readers find them by counting. The
    // catalog, after 15 bytes of header, becomes "0000000015 00000 n".
    for (size_t n = 1; n < d->offsets.size(); ++n)
        table += QByteArray::number(d->offsets[n]).rightJustified(10, '0') + " 00000 n\r\n";
    d->write(table + "trailer\n<< /Size " + QByteArray::number(d->offsets.size()) +
             " /Root 1 0 R /Info 5 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    // commit() gives the file its final name, so it is skipped once a write has failed.
    if (d->failed || !d->file.commit())
        d->fail();
}

} // namespace tervano::report
