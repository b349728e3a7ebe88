#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

// Text in runs of one style each: what the assistant's answer becomes once its Markdown is
// read. Views draw it; pangoMarkup() gives it as Pango markup with every character of the text
// escaped, so nothing in an answer can act as markup. The text is always well-formed UTF-8
// without NUL: a label stops at a NUL, and Pango refuses markup that is not UTF-8.
struct StyledText {
  struct Style {
    bool bold = false;
    bool italic = false;
    bool code = false;  // inline code or a code block: monospaced
    bool strikethrough = false;
    int headingLevel = 0;             // 1–6 inside a heading, 0 elsewhere
    std::optional<std::string> link;  // the target of a link

    bool operator==(const Style&) const = default;
  };
  struct Run {
    std::string text;
    Style style;
    bool operator==(const Run&) const = default;
  };

  std::vector<Run> runs;

  // Appends `text` in `style`, joining it to the last run when that has the same style. NUL
  // and every ill-formed UTF-8 sequence become U+FFFD, in the text and in the link target.
  void append(std::string_view text, const Style& style);
  void append(std::string_view text);
  // Appends every run of `other`, joined as append() joins them.
  void append(const StyledText& other);
  // All runs' text, without styles.
  std::string plainText() const;
  // The text cut into pieces of at most `maxBytes` bytes each, for a view that lays a long
  // text out piece by piece: at the last line feed before the limit (the line feed itself
  // goes, as the next piece begins a line of its own), else after the last space, else
  // between two characters. A text of at most `maxBytes` is one piece; an empty text none.
  std::vector<StyledText> segments(std::size_t maxBytes) const;
  // The text with a zero-width space after every `every` bytes of a word that has gone on
  // for `longerThan` bytes without white space: the layout may break such a word there.
  // Without one, a word of many lines costs the layout time that grows with its square.
  StyledText breakingLongWords(std::size_t longerThan, std::size_t every) const;
  bool empty() const { return runs.empty(); }

  // The runs as Pango markup: bold, italic, monospaced code, struck text, larger bold headings
  // and links. Text and link targets are escaped. A tag that goes on over several runs is
  // written once, so a link's target stands once per link, not once per run.
  std::string pangoMarkup() const;
  // Escapes &, <, >, " and ' for Pango markup text and attribute values.
  static std::string escapeMarkup(std::string_view text);
  // `text` as it may stand in a run: NUL and ill-formed UTF-8 replaced by U+FFFD.
  static std::string displayable(std::string_view text);

  bool operator==(const StyledText&) const = default;
};

}  // namespace nb
