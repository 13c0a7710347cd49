/*
 * Keeps the built-in English texts of the extra language entries 250 … 319 in one array of string
 * literals and hands them out by entry number. Entry i lives at kExtra[i - kFirstExtraEntry], so
 * the order of the array must match the entry number written beside each text. BuiltInExtraText is
 * the only way in, and it checks the range before it indexes.
 */
#include "settings/language_extra.h"

namespace zev {

namespace {

// Identical to the lines 250 … 319 of the shipped English.ln.
constexpr const char* kExtra[] = {
    "Sort", // 250
    "By name", // 251
    "By extension", // 252
    "By size", // 253
    "By modification time", // 254
    "Descending", // 255
    "Folders: %1   Files: %2   %3", // 256
    "Selected: %1 of %2   %3", // 257
    "Go to path...", // 258
    "Go to path", // 259
    "Paste", // 260
    "Make folder...", // 261
    "Select group...", // 262
    "Open a terminal here", // 263
    "Properties of the folder", // 264
    "Keys...", // 265
    "Find files...", // 266
    "Existing file:", // 267
    "New file:", // 268
    "Not found: %1", // 269
    "Find files", // 270
    "File name masks (separated by ;):", // 271
    "Containing text:", // 272
    "Start folder:", // 273
    "Search inside archives", // 274
    "Search", // 275
    "Cancel", // 276
    "Searching: %1", // 277
    "Found: %1", // 278
    "Find results", // 279
    "Keys and mouse", // 280
    "Arrows, Home, End, PageUp, PageDown\tmove the cursor of the active side", // 281
    "Enter\topen the folder, archive or file under the cursor", // 282
    "Backspace\tthe folder above (while a name is typed: remove its last letter)", // 283
    "Alt+Left, Alt+Right\tback and forward in the side's history", // 284
    "Tab\tthe other side becomes the active one", // 285
    "Insert\tselect or unselect the cursor row and move on", // 286
    "Keypad + - * /\tselect all, unselect all, invert, unselect everywhere", // 287
    "Ctrl+Keypad + and -\tselect or unselect a group by mask", // 288
    "Letters and digits\tjump to the first name that starts with them (Esc or a second's pause starts over)", // 289
    "F1\tthis list", // 290
    "F3\tview the file in the Lister", // 291
    "F5, F6\tcopy, move to the other side", // 292
    "F7\tmake a folder", // 293
    "F8, Delete\tmove to the trash", // 294
    "Shift+F8, Shift+Delete\tdelete for good", // 295
    "Ctrl+F5, Ctrl+F6\tpack, unpack", // 296
    "Ctrl+C, Ctrl+X\tcopy, cut the selection or the cursor row to the clipboard", // 297
    "Ctrl+V\tpaste files from the clipboard into the active side", // 298
    "Ctrl+L\tgo to a path typed in", // 299
    "Alt+F7\tfind files", // 300
    "Ctrl+1, Ctrl+2, Ctrl+3, Ctrl+4\tsort by name, extension, size, time (the same key again: reverse)", // 301
    "Alt+F4\tquit", // 302
    "Left click\tthe cursor on the row; the side becomes the active one", // 303
    "Ctrl+click\tselect or unselect a row", // 304
    "Double click\topen", // 305
    "Right click\tthe menu of the row; on free space: paste, make folder, terminal, properties", // 306
    "Dragging a row\tcopy or move it to another program or onto a side", // 307
    "Wheel\tscroll the side in front", // 308
    "Path header\ta piece opens that folder; its free area opens the path edit", // 309
    "Drive card\tthe last folder visited on that drive", // 310
    "Small type icons\tjump to the first file of that type", // 311
    "Toolbar\tback, up, forward, delete, make folder", // 312
    "Copy files to clipboard", // 313
    "Cut files to clipboard", // 314
    "Search results in %1", // 315: the header of a results side; %1 the start folder
    "Pictures show their thumbnails on the tiles", // 316: configuration, screen page
    "Unknown server", // 317: caption of the question about a server's unknown host key
    "The server %1 is not known yet. Its %2 key has the fingerprint\\n%3\\nCompare it with the one the server's owner gave you. Connect and remember this key?", // 318
    "Log in to a server", // 319: caption of the password box
};
// Fails the build unless the array holds exactly kLastExtraEntry - kFirstExtraEntry + 1 = 319 -
// 250 + 1 = 70 texts. Adding an entry therefore means adding its text and raising kLastExtraEntry
// together. Without this check, a dropped or extra line would still compile but would shift every
// later text onto the wrong entry number.
static_assert(sizeof(kExtra) / sizeof(kExtra[0]) == kLastExtraEntry - kFirstExtraEntry + 1);

} // namespace

const char* BuiltInExtraText(int i) {
    // Both ends are inclusive: 250 and 319 are valid, while 249 and 320 give null. Callers can
    // therefore test the result for null instead of checking the range themselves.
    if (i < kFirstExtraEntry || i > kLastExtraEntry)
        return nullptr;
    // Example: entry 258 reads kExtra[8], "Go to path...". The returned pointers refer to string
    // literals, which live for the whole run of the program.
    return kExtra[i - kFirstExtraEntry];
}

} // namespace zev
