// The window layer; its classes join this library as they are written.
namespace {
[[maybe_unused]] const int UiLibraryAnchor = 0;
}
