"""What quorix's tests, benchmarks and tools share: the named polynomials (`corpus`), quorix_array's functions
as the reliability checks call them with their hostile array layouts (`array_functions`), and the inputs every
function must refuse (`bad_input`). It imports quorix and quorix_array, never a test module."""
