/** One cursor role: the key that packs, packages and the catalog use, and what the user reads. */
export interface Role {
  key: string;
  label: string;
  /** A pack can be applied or installed only with every required role. */
  required: boolean;
}

/**
 * The cursor roles, in the order the back end keeps and the views draw them. The program's role
 * table is the source of these facts; a test (tests/catalog/role_lists_test.cpp) compares this list
 * with it.
 */
export const ROLES: readonly Role[] = [
  { key: 'arrow', label: 'Normal Select', required: true },
  { key: 'help', label: 'Help Select', required: true },
  { key: 'workingInBackground', label: 'Working', required: true },
  { key: 'busy', label: 'Busy', required: true },
  { key: 'precisionSelect', label: 'Precision Select', required: true },
  { key: 'textSelect', label: 'Text Select', required: true },
  { key: 'handwriting', label: 'Handwriting', required: true },
  { key: 'unavailable', label: 'Unavailable', required: true },
  { key: 'verticalResize', label: 'Vertical Resize', required: true },
  { key: 'horizontalResize', label: 'Horizontal Resize', required: true },
  { key: 'diagonalResize1', label: 'Diagonal Resize 1', required: true },
  { key: 'diagonalResize2', label: 'Diagonal Resize 2', required: true },
  { key: 'move', label: 'Move', required: true },
  { key: 'alternateSelect', label: 'Alternate Select', required: true },
  { key: 'linkSelect', label: 'Link Select', required: true },
  { key: 'personSelect', label: 'Person Select', required: false },
  { key: 'locationSelect', label: 'Location Select', required: false },
];

/** The role keys alone, in role order. */
export const ROLE_ORDER: readonly string[] = ROLES.map((role) => role.key);
