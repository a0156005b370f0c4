/*
 * Turns the first bytes of a table into a DbfHeader, whose field offsets and flag bits the field
 * decoder relies on. dbfHeaderLength tells from the fixed part how long the whole header is;
 * parseDbfHeader then reads the descriptors, or hands a version 0x02 table to parseDbase2. Offsets
 * are computed from the field lengths, and only after they are settled are the record count
 * checked and the null bits dealt out. A layout that cannot be used throws DamagedTable, while
 * milder contradictions are stored in the damage text and parsing goes on.
 */
#include "dbf/dbfheader.h"

#include "dbf/dbfbytes.h"

using namespace Qt::StringLiterals;

namespace tervano::dbf {

namespace {

using bytes::le16;
using bytes::le32;

// The cast matters where char is signed: a field length of 200 would otherwise come out as -56.
quint8 u8(QByteArrayView b, qsizetype at)
{
    return static_cast<quint8>(b[at]);
}

// The range must lie inside b, which the callers' loop conditions ensure. Whatever follows the
// first NUL is dropped.
QByteArray nameUntilNul(QByteArrayView b, qsizetype at, qsizetype size)
{
    QByteArrayView name = b.sliced(at, size);
    const qsizetype nul = name.indexOf('\0');
    if (nul >= 0)
        name = name.first(nul);
    return name.trimmed().toByteArray();
}

// Positions inside one field descriptor, counted from its start. The defaults fit 32-byte
// descriptors; parseDbfHeader fills in the level 7 numbers by position, so the order of the
// members must not change.
struct Layout
{
    int firstDescriptor = 32;
    int descriptorSize = 32;
    int typeAt = 11, lengthAt = 16, decimalsAt = 17, flagsAt = 18;
    int nameSize = 11;
};

// dBase II keeps a shorter header: count and record length at other places, 16-byte
// descriptors, and the records after a fixed area of 32 descriptors.
DbfHeader parseDbase2(QByteArrayView bytes, qint64 fileSize)
{
    if (bytes.size() < 9)
        throw DamagedTable{u"o cabeçalho está incompleto"_s, true};
    DbfHeader h;
    h.version = 0x02;
    h.recordCount = le16(bytes, 1);
    h.recordLength = le16(bytes, 6);
    int at = 8;
    // Byte 0 of each record is its flag byte, so the first field starts at 1.
    int offset = 1;
    // The range test comes first, so the terminator test never reads past the end.
    while (at + 16 <= bytes.size() && u8(bytes, at) != 0x0D && h.fields.size() < 32) {
        DbfField f;
        f.name = nameUntilNul(bytes, at, 11);
        f.type = static_cast<char>(bytes[at + 11]);
        f.length = u8(bytes, at + 12);
        f.decimals = u8(bytes, at + 15);
        f.offset = offset;
        offset += f.length;
        h.fields.push_back(std::move(f));
        at += 16;
    }
    // This makes 521 bytes. A file shorter than that cannot hold the full area, so its records are
    // taken to start right after the terminator: with two fields, at is 40 and the header length
    // 41.
    h.headerLength = 8 + 32 * 16 + 1;
    if (h.headerLength > fileSize)
        h.headerLength = at + 1;
    // A record length of zero has to be refused here, before recordCountDamage divides by it.
    if (h.recordLength <= 0 || offset > h.recordLength)
        throw DamagedTable{u"os campos não cabem no tamanho do registro"_s};
    h.damage = recordCountDamage(h, fileSize);
    return h;
}

} // namespace

bool isVisualFoxProVersion(quint8 version)
{
    return version == 0x30 || version == 0x31 || version == 0x32;
}

// The raw name bytes are compared as Latin-1. When two fields share a name, the first one is
// found.
int DbfHeader::fieldIndex(QStringView name) const
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (QLatin1StringView(fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// With a header of 97 bytes, records of 20 and a file of 1000, 45 whole records fit: a count of 50
// gives 45, a count of 40 gives 40.
qint64 DbfHeader::recordsToRead(qint64 fileSize) const
{
    if (recordLength <= 0 || fileSize <= headerLength)
        return 0;
    return std::min<qint64>(recordCount, (fileSize - headerLength) / recordLength);
}

// The header's record length must not be zero; both callers check that first. The division drops a
// remainder, so a single end byte after records of 20 bytes raises no complaint.
QString recordCountDamage(const DbfHeader& header, qint64 fileSize)
{
    const qint64 inFile =
        fileSize > header.headerLength ? (fileSize - header.headerLength) / header.recordLength : 0;
    if (inFile < header.recordCount)
        return u"o cabeçalho conta %1 registros, mas o arquivo guarda só %2 completos"_s
            .arg(header.recordCount)
            .arg(inFile);
    // Whole records beyond the count: a crash while appending, or an append under way.
    if (inFile > header.recordCount)
        return u"o cabeçalho conta %1 registros, mas o arquivo guarda %2 completos"_s.arg(header.recordCount)
            .arg(inFile);
    return {};
}

int dbfHeaderLength(QByteArrayView firstBytes)
{
    if (firstBytes.size() < 12)
        return 0;
    // This version stores no header length, so the fixed size is returned.
    if (u8(firstBytes, 0) == 0x02)
        return 8 + 32 * 16 + 1;
    return le16(firstBytes, 8);
}

DbfHeader parseDbfHeader(QByteArrayView bytes, qint64 fileSize)
{
    if (fileSize == 0)
        throw DamagedTable{u"o arquivo está vazio"_s, true};
    if (bytes.size() < kDbfFixedHeaderSize)
        throw DamagedTable{u"o arquivo é curto demais para uma tabela dBase (%1 bytes)"_s.arg(fileSize),
                           true};
    const quint8 version = u8(bytes, 0);
    // This branch must come before the reads below, since in a version 0x02 table the first
    // descriptor already starts at byte 8.
    if (version == 0x02)
        return parseDbase2(bytes, fileSize);

    DbfHeader h;
    h.version = version;
    h.recordCount = le32(bytes, 4);
    h.headerLength = le16(bytes, 8);
    h.recordLength = le16(bytes, 10);
    h.languageDriver = u8(bytes, 29);
    h.productionIndex = (u8(bytes, 28) & 0x01) != 0;
    h.visualFoxPro = isVisualFoxProVersion(version);

    Layout layout;
    if (bytes::isLevel7(version)) {
        layout = Layout{68, 48, 32, 33, 34, 35, 32};
    }
    if (h.headerLength < kDbfFixedHeaderSize)
        throw DamagedTable{u"o cabeçalho declara um tamanho impossível (%1 bytes)"_s.arg(h.headerLength)};
    if (h.headerLength > fileSize)
        throw DamagedTable{
            u"o cabeçalho declara %1 bytes, mas o arquivo tem só %2"_s.arg(h.headerLength).arg(fileSize),
            true};
    if (h.recordLength <= 0)
        throw DamagedTable{u"o tamanho de registro declarado é zero"_s};

    // Bytes beyond the declared header are record data and must not be read as descriptors, even
    // if the caller passed them in.
    const qsizetype end = std::min<qsizetype>(bytes.size(), h.headerLength);
    qsizetype at = layout.firstDescriptor;
    bool terminated = false;
    // The condition also records whether the 0x0D was met. Afterwards at stands on that
    // terminator, or where no full descriptor fits any more.
    while (at + layout.descriptorSize <= end && !(terminated = u8(bytes, at) == 0x0D)) {
        DbfField f;
        f.name = nameUntilNul(bytes, at, layout.nameSize);
        f.type = static_cast<char>(bytes[at + layout.typeAt]);
        f.length = u8(bytes, at + layout.lengthAt);
        f.decimals = u8(bytes, at + layout.decimalsAt);
        if (h.visualFoxPro)
            f.nullable = (u8(bytes, at + layout.flagsAt) & 0x02) != 0;
        h.fields.push_back(std::move(f));
        at += layout.descriptorSize;
    }
    // Harbour ends the descriptors with 0x0D 0x00: fewer bytes than a descriptor may follow
    // the last one, the terminator among them.
    if (!terminated && at < end)
        terminated = u8(bytes, at) == 0x0D;

    // Offsets come from the lengths: many FoxPro tables store wrong offsets in their
    // descriptors. Clipper stores long character fields' length partly in the decimals byte.
    auto layOut = [&h](bool clipperLengths) {
        // Only adds up the record length, flag byte included, and changes no field, so both
        // readings can be tried before one is chosen.
        int offset = 1;
        for (DbfField& f : h.fields) {
            int length = f.length;
            if (clipperLengths && f.type == 'C')
                length += 256 * f.decimals;
            offset += length;
        }
        return offset;
    };
    // The long lengths are used only if the plain sum misses the record length and the combined
    // one hits it exactly. A C field with length 44 and decimals 1 in a record of 301 bytes gives
    // 45 plainly, but 1 + 44 + 256 = 301 combined.
    const bool clipper = layOut(false) != h.recordLength && layOut(true) == h.recordLength;
    int offset = 1;
    for (DbfField& f : h.fields) {
        if (clipper && f.type == 'C') {
            f.length += 256 * f.decimals;
            f.decimals = 0;
        }
        f.offset = offset;
        offset += f.length;
    }
    // Fields reaching past the record would take bytes from the next one. A sum that is too small
    // is only noted as damage below.
    if (offset > h.recordLength)
        throw DamagedTable{
            u"os campos somam %1 bytes, mais que o registro de %2 bytes"_s.arg(offset).arg(h.recordLength)};

    // Harmless and left alone: a header longer than its descriptors, a missing or wrong
    // terminator, a file longer than the count. Records then start where the header says.
    if (!terminated && h.headerLength - at > 1 && at < h.headerLength)
        h.damage = u"o cabeçalho de %1 bytes termina no meio da descrição de um campo"_s.arg(h.headerLength);
    else if (offset != h.recordLength)
        h.damage =
            u"o registro declara %1 bytes, mas os campos (com o byte de controle de cada registro) somam %2"_s
                .arg(h.recordLength)
                .arg(offset);
    // Set before the count is checked, so that a wrong record count alone never marks the layout
    // as damaged.
    h.layoutDamaged = !h.damage.isEmpty();
    if (!h.layoutDamaged)
        h.damage = recordCountDamage(h, fileSize);

    if (h.visualFoxPro) {
        // Bits are dealt out in field order, the length bit before the null bit. A nullable V gets
        // 0 and 1, a nullable C after it 2, and a Q that is not nullable 3.
        int bit = 0;
        for (size_t i = 0; i < h.fields.size(); ++i) {
            DbfField& f = h.fields[i];
            if (f.type == '0') {
                h.nullFlagsField = static_cast<int>(i);
                continue;
            }
            if (f.type == 'V' || f.type == 'Q')
                f.varLengthBit = bit++;
            if (f.nullable)
                f.nullBit = bit++;
        }
        // Tested after the loop, when the number of bits is known: 9 bits need a flags field of 2
        // bytes.
        if (h.nullFlagsField >= 0 && h.fields[h.nullFlagsField].length * 8 < bit)
            throw DamagedTable{u"o campo de controle de valores vazios (_NullFlags) é curto demais"_s};
        // With no flags field there is nothing to look up, and -1 makes the decoder skip the bits.
        if (h.nullFlagsField < 0) {
            for (DbfField& f : h.fields)
                f.nullBit = f.varLengthBit = -1;
        }
    }
    return h;
}

} // namespace tervano::dbf
