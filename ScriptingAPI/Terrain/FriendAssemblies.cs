using System.Runtime.CompilerServices;

// The terrain tests reach the run-time tree distance and the terrain's internal queries.
[assembly: InternalsVisibleTo("IlvarTerrainTests")]
