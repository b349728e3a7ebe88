/*
 * Translates the design's key codes and modifier masks into an X11 keysym with an X11 modifier
 * mask, or into trigger text such as "CTRL+SHIFT+a". Both go through the same two tables, and a
 * key code missing from kKeys, or any modifier bit outside the four known ones, gives none.
 */
#include "platform/hotkey/KeyCombination.hpp"

#include <array>
#include <string_view>

namespace nb {

namespace {

// One row per key; the same row answers both the X11 lookup and the trigger lookup.
struct Key {
  std::uint32_t keyCode;  // the design's virtual key code
  unsigned long keysym;   // X11 keysym
  std::string_view name;  // keysym name, as the shortcuts format writes it
};

// The design's virtual key codes of the keys a combination can sensibly use.
constexpr std::array<Key, 60> kKeys{{
    {0, 'a', "a"},          {1, 's', "s"},
    {2, 'd', "d"},          {3, 'f', "f"},
    {4, 'h', "h"},          {5, 'g', "g"},
    {6, 'z', "z"},          {7, 'x', "x"},
    {8, 'c', "c"},          {9, 'v', "v"},
    {11, 'b', "b"},         {12, 'q', "q"},
    {13, 'w', "w"},         {14, 'e', "e"},
    {15, 'r', "r"},         {16, 'y', "y"},
    {17, 't', "t"},         {18, '1', "1"},
    {19, '2', "2"},         {20, '3', "3"},
    {21, '4', "4"},         {22, '6', "6"},
    {23, '5', "5"},         {25, '9', "9"},
    {26, '7', "7"},         {28, '8', "8"},
    {29, '0', "0"},         {31, 'o', "o"},
    {32, 'u', "u"},         {34, 'i', "i"},
    {35, 'p', "p"},         {37, 'l', "l"},
    {38, 'j', "j"},         {40, 'k', "k"},
    {45, 'n', "n"},         {46, 'm', "m"},
    {36, 0xff0d, "Return"}, {48, 0xff09, "Tab"},
    {49, 0x20, "space"},    {51, 0xff08, "BackSpace"},
    {53, 0xff1b, "Escape"}, {122, 0xffbe, "F1"},
    {120, 0xffbf, "F2"},    {99, 0xffc0, "F3"},
    {118, 0xffc1, "F4"},    {96, 0xffc2, "F5"},
    {97, 0xffc3, "F6"},     {98, 0xffc4, "F7"},
    {100, 0xffc5, "F8"},    {101, 0xffc6, "F9"},
    {109, 0xffc7, "F10"},   {103, 0xffc8, "F11"},
    {111, 0xffc9, "F12"},   {123, 0xff51, "Left"},
    {124, 0xff53, "Right"}, {125, 0xff54, "Down"},
    {126, 0xff52, "Up"},    {115, 0xff50, "Home"},
    {119, 0xff57, "End"},   {117, 0xffff, "Delete"},
}};

struct Modifier {
  std::uint32_t design;
  unsigned x11;
  std::string_view name;
};

// This order is the order in which modifiers appear in a trigger; it maps the design's command to
// X11 Control and its control to Mod4.
constexpr std::array<Modifier, 4> kModifiers{{
    {KeyCombination::command, KeyCombination::x11Control, "CTRL"},
    {KeyCombination::shift, KeyCombination::x11Shift, "SHIFT"},
    {KeyCombination::option, KeyCombination::x11Mod1, "ALT"},
    {KeyCombination::control, KeyCombination::x11Mod4, "LOGO"},
}};

// Linear search over the rows, first match wins; key codes absent from the table (10 or 24, for
// instance) give null.
const Key* findKey(std::uint32_t keyCode) {
  for (const Key& key : kKeys) {
    if (key.keyCode == keyCode) return &key;
  }
  return nullptr;
}

// ORs the four design bits into one mask; any bit outside it, even alongside known ones, refuses
// the whole combination.
bool modifiersKnown(std::uint32_t modifiers) {
  std::uint32_t known = 0;
  for (const Modifier& m : kModifiers) known |= m.design;
  return (modifiers & ~known) == 0;
}

}  // namespace

std::optional<KeyCombination::X11> KeyCombination::toX11(std::uint32_t keyCode,
                                                         std::uint32_t modifiers) {
  const Key* key = findKey(keyCode);
  if (!key || !modifiersKnown(modifiers)) return std::nullopt;
  // Starts with no X11 modifiers and sets one bit for each design bit present, so command with
  // option gives x11Control | x11Mod1.
  X11 result{key->keysym, 0};
  for (const Modifier& m : kModifiers) {
    if (modifiers & m.design) result.modifiers |= m.x11;
  }
  return result;
}

std::optional<std::string> KeyCombination::toTrigger(std::uint32_t keyCode,
                                                     std::uint32_t modifiers) {
  const Key* key = findKey(keyCode);
  if (!key || !modifiersKnown(modifiers)) return std::nullopt;
  std::string trigger;
  for (const Modifier& m : kModifiers) {
    // Each modifier is written with a trailing "+" and the key name comes last: key code 0 with
    // command and shift gives "CTRL+SHIFT+a".
    if (modifiers & m.design) trigger.append(m.name).append("+");
  }
  trigger.append(key->name);
  return trigger;
}

}  // namespace nb
