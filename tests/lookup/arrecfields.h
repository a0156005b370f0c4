#pragma once
// The collection table's fields as the lookup tests write them: the key's kind and width vary,
// the amount may be left out, and a free-text name may close the record.

#include "devkit/dbfwriter.h"

#include <vector>

namespace tervano::test {

inline std::vector<tervano::devkit::DbfFieldSpec> arrecFields(char keyType = 'C', int keyLength = 15,
                                                              bool withAmount = true, bool withName = false)
{
    std::vector<tervano::devkit::DbfFieldSpec> f = {{"PA_ARREC", keyType, keyLength, 0},
                                                    {"DB_COD", 'N', 8, 0},
                                                    {"DB_UNID", 'C', 6, 0},
                                                    {"DB_TRIB", 'N', 3, 0},
                                                    {"DB_ANO", 'N', 4, 0},
                                                    {"DB_STRIB", 'N', 3, 0},
                                                    {"PA_PARC", 'N', 3, 0}};
    if (withAmount)
        f.push_back({"PA_VRPARC", 'N', 12, 2});
    f.push_back({"PA_DTVENC", 'D', 8, 0});
    f.push_back({"PA_DTEMI", 'D', 8, 0});
    if (withName)
        f.push_back({"DB_NOME", 'C', 30, 0});
    return f;
}

} // namespace tervano::test
