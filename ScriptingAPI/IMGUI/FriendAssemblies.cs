using System.Runtime.CompilerServices;

// The GUI tests reach the layout tree and the layout passes directly.
[assembly: InternalsVisibleTo("IlvarIMGUITests")]
