// The table engine and the row virtualiser, passed through the kit for the task grid, which
// builds its sort and its drawn rows on them directly.
export {
  createSortedRowModel,
  rowSortingFeature,
  sortFn_alphanumeric,
  sortFn_datetime,
  tableFeatures,
  useTable,
  type ColumnDef,
  type SortingState,
} from '@tanstack/react-table';
export { useVirtualizer } from '@tanstack/react-virtual';
