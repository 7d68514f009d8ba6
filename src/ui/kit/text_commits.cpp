#include "ui/kit/text_commits.h"

TextCommits &TextCommits::shared()
{
    static TextCommits commits;
    return commits;
}

void TextCommits::flush()
{
    emit shared().commitRequested();
}
