// Anchors the music screens' library, whose screens live one folder each beside this file.
namespace Screens {
int screensLibraryAnchor = 0;
}
