#pragma once
#include "host/core/host_global.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace host {

// The characters of a run that no installed face has (drawn as the replacement character),
// each with where it was first met, so that the run can say so once.
class HOST_EXPORT MissingCharacters {
public:
    void add(char32_t c, int page, QStringView text);
    bool isEmpty() const noexcept { return seen_.empty(); }
    int count() const noexcept { return int(seen_.size()); }
    // "2 caracteres sem fonte no relatório: U+1F600 (página 1, em "Almoço 😀"), U+F0000 (…)."
    // Empty when none is missing.
    QString notice() const;

private:
    struct Seen {
        char32_t c;
        int page;
        QString text;
    };
    std::vector<Seen> seen_; // distinct, as met
};

} // namespace host
