#pragma once

#include <QString>

#include <array>

// Twelve texts, one per language slot, indexed by the slot number 1..12.
struct TLangOrExpArray {
    std::array<QString, 12> Items;

    QString &operator[](int Slot) { return Items.at(size_t(Slot - 1)); }
    const QString &operator[](int Slot) const { return Items.at(size_t(Slot - 1)); }
    void Clear() { Items.fill(QString()); }
};
