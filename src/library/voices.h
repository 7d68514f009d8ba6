#pragma once
#include <QString>

// A writing voice: an instruction with samples of the user's own writing,
// one markdown file per voice in the library's "voices" folder.
struct Voice
{
    QString id;    // file name without ".md"
    QString name;  // the "name" key, or the id when the file has none
    QString body;  // everything after the frontmatter block, untrimmed

    bool operator==(const Voice &) const = default;

    // The text of a voice file written from the user's samples.
    static QString fileText(const QString &name, const QString &samples);
};
